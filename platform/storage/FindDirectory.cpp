#include "platform/storage/FindDirectory.h"

#include <cstdlib>

#include "platform/storage/Directory.h"
#include "platform/storage/Path.h"
#include "platform/storage/XdgFolders.h"

namespace {

// An environment folder counts only when set to an absolute path; the freedesktop rules say
// to ignore relative ones.
const char* absolute_env(const char* name)
{
	const char* value = getenv(name);
	if (value == nullptr || value[0] != '/')
		return nullptr;
	return value;
}

} // namespace

status_t find_directory(directory_which which, BPath* path, bool createIt, BVolume* /*volume*/)
{
	if (path == nullptr)
		return B_BAD_VALUE;
	std::string folder;
	mode_t mode = 0755;
	status_t status = B_OK;
	switch (which) {
	case B_USER_DIRECTORY:
		status = find_home_folder(process_environment, &folder);
		mode = 0700;
		break;
	case B_USER_CONFIG_DIRECTORY:
	case B_USER_SETTINGS_DIRECTORY:
		if (const char* value = absolute_env("XDG_CONFIG_HOME")) {
			folder = value;
		} else {
			status = find_home_folder(process_environment, &folder);
			folder += "/.config";
		}
		mode = 0700;
		break;
	case B_SYSTEM_TEMP_DIRECTORY:
		if (const char* value = absolute_env("TMPDIR"))
			folder = value;
		else
			folder = "/tmp";
		mode = 0700; // a temporary folder we create is ours alone
		break;
	default:
		return B_BAD_VALUE;
	}
	if (status != B_OK)
		return status;
	status = path->SetTo(folder.c_str());
	if (status != B_OK)
		return status;
	if (createIt)
		return create_directory(path->Path(), mode);
	return B_OK;
}
