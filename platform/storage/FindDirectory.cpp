/*
 * Turns a folder constant into a path, taking an absolute path from the environment first and a
 * fallback second. The switch picks the folder and the mode, and a failed lookup returns before
 * the caller's BPath is touched. The mode matters only when createIt asks for the folder to be
 * made.
 */
#include "platform/storage/FindDirectory.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

#include "platform/storage/Directory.h"
#include "platform/storage/Path.h"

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

status_t home_folder(std::string* home)
{
	if (const char* value = absolute_env("HOME")) {
		*home = value;
		return B_OK;
	}
	long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
	std::vector<char> buffer(suggested > 0 ? size_t(suggested) : 16384);
	struct passwd entry;
	struct passwd* found = nullptr;
	int error;
	// ERANGE means the record's strings did not fit, so the buffer doubles (16384, then 32768)
	// until they do. The strings in entry point into buffer, so pw_dir has to be copied out before
	// this function returns.
	while ((error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE)
		buffer.resize(buffer.size() * 2);
	if (error != 0)
		return B_FROM_POSIX_ERROR(error);
	if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/')
		return B_ENTRY_NOT_FOUND;
	*home = found->pw_dir;
	return B_OK;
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
		status = home_folder(&folder);
		mode = 0700;
		break;
	case B_USER_CONFIG_DIRECTORY:
	case B_USER_SETTINGS_DIRECTORY:
		if (const char* value = absolute_env("XDG_CONFIG_HOME")) {
			folder = value;
		} else {
			status = home_folder(&folder);
			// Runs even when home_folder failed; the status check after the switch returns before
			// folder is used.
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
