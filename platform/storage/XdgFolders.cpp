/*
 * Builds ordered folder lists from environment variables and fixed defaults, the user's own folder
 * first. Both list functions pass their variable names and defaults to base_folders, which asks
 * find_home_folder for a home only when the user variable holds no absolute path. Variables come
 * through the caller's lookup, but the password database fallback is for the user running this
 * process.
 */
#include "platform/storage/XdgFolders.h"

#include <algorithm>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace {

// Compares the text exactly, so "/usr/share" and "/usr/share/" both stay.
void add_folder(std::vector<std::string>* folders, const std::string& folder)
{
	if (std::find(folders->begin(), folders->end(), folder) == folders->end())
		folders->push_back(folder);
}

std::vector<std::string> base_folders(const environment_lookup& lookup, const char* homeVariable,
                                      const char* homeDefault, const char* listVariable,
                                      const char* listDefault)
{
	std::vector<std::string> folders;
	std::string userFolder = lookup(homeVariable);
	std::string home;
	// If neither branch finds a folder, the result simply starts with the system folders.
	if (!userFolder.empty() && userFolder[0] == '/')
		folders.push_back(userFolder);
	else if (find_home_folder(lookup, &home) == B_OK)
		folders.push_back(home + "/" + homeDefault);
	std::string list = lookup(listVariable);
	if (list.empty())
		list = listDefault;
	size_t start = 0;
	// With "/a:/b" (size 5), start goes 0, 3, 6, and 6 ends the loop.
	while (start <= list.size()) {
		size_t end = list.find(':', start);
		if (end == std::string::npos)
			end = list.size();
		std::string folder = list.substr(start, end - start);
		if (!folder.empty() && folder[0] == '/')
			add_folder(&folders, folder);
		start = end + 1;
	}
	return folders;
}

} // namespace

std::string process_environment(const char* name)
{
	const char* value = getenv(name);
	return value != nullptr ? value : std::string();
}

status_t find_home_folder(const environment_lookup& lookup, std::string* home)
{
	std::string value = lookup("HOME");
	if (!value.empty() && value[0] == '/') {
		*home = value;
		return B_OK;
	}
	long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
	std::vector<char> buffer(suggested > 0 ? size_t(suggested) : 16384);
	struct passwd entry;
	struct passwd* found = nullptr;
	int error;
	// ERANGE means the buffer was too small for the entry's strings, which live in it; hence the
	// copy into *home before returning.
	while ((error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE)
		buffer.resize(buffer.size() * 2);
	if (error != 0)
		return B_FROM_POSIX_ERROR(error);
	// A lookup without error can still find no entry.
	if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/')
		return B_ENTRY_NOT_FOUND;
	*home = found->pw_dir;
	return B_OK;
}

std::vector<std::string> xdg_data_folders(const environment_lookup& lookup)
{
	return base_folders(lookup, "XDG_DATA_HOME", ".local/share", "XDG_DATA_DIRS",
	                    "/usr/local/share:/usr/share");
}

std::vector<std::string> xdg_config_folders(const environment_lookup& lookup)
{
	return base_folders(lookup, "XDG_CONFIG_HOME", ".config", "XDG_CONFIG_DIRS", "/etc/xdg");
}
