#pragma once

// DefaultApplications: the applications that the desktop opens a MIME type with, most preferred
// first, found as the desktop's own tools find them: the [Default Applications] of every
// mimeapps.list in order of precedence ($XDG_CONFIG_HOME/<desktop>-mimeapps.list,
// $XDG_CONFIG_HOME/mimeapps.list, the same in each of $XDG_CONFIG_DIRS, then in the
// applications/ folder of $XDG_DATA_HOME and each of $XDG_DATA_DIRS), then the [Added
// Associations] in the same order and the mimeinfo.cache of each data folder, less the [Removed
// Associations]. Desktop IDs resolve in the applications/ folders of the data folders
// ("vendor-app.desktop" may be "vendor/app.desktop"). Stateless apart from the environment it
// reads; any thread.

#include <string>
#include <vector>

#include "platform/pe/DesktopEntry.h"

class EditorEnvironment;

struct default_application {
	std::string desktopId;
	DesktopEntry entry;
	// The executable of its Exec.
	std::string program;
	// Listed under [Default Applications] (else only associated with the type).
	bool isDefault = false;
};

class DefaultApplications {
public:
	explicit DefaultApplications(const EditorEnvironment& environment);

	// The installed, launchable applications for mimeType in order of preference, each once.
	// Rummixfinder's own entries (those naming a signature) are never among them.
	std::vector<default_application> For(const char* mimeType) const;
	// The mimeapps.list files that count, most important first.
	std::vector<std::string> ListFiles() const;
	// The entry file of a desktop ID, or "".
	std::string FindEntry(const std::string& desktopId) const;

private:
	const EditorEnvironment& fEnvironment;
};
