#pragma once

// find_directory: the user's folders. B_USER_DIRECTORY is $HOME (the password database when it
// is unset); B_USER_SETTINGS_DIRECTORY is $XDG_CONFIG_HOME, else ~/.config.

#include "platform/storage/StorageDefs.h"

class BPath;
class BVolume;

enum directory_which {
	B_USER_DIRECTORY = 3000,
	B_USER_CONFIG_DIRECTORY = 3001,
	B_USER_SETTINGS_DIRECTORY = 3006,
	B_SYSTEM_TEMP_DIRECTORY = 1100,
};

status_t find_directory(directory_which which, BPath* path, bool createIt = false,
                        BVolume* volume = nullptr);
