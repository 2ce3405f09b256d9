/*
 * Works out which applications can open a MIME type, best first. A query makes three passes: over
 * the defaults, over the added associations, and over the caches of the data folders. A desktop ID
 * met on the way is resolved to an entry file, loaded and tested, and joins the result only if it
 * can be launched. The place in the result is the preference, so the passes must keep their order.
 * The object holds just a reference to the environment, which must outlive it.
 */
#include "platform/pe/DefaultApplications.h"

#include <algorithm>
#include <set>
#include <sys/stat.h>

#include "platform/pe/EditorEnvironment.h"
#include "platform/storage/IniFile.h"

namespace {

// The desktop IDs of key in group of an ini-style file (mimeapps.list, mimeinfo.cache); none
// when the file cannot be read.
std::vector<std::string> read_ids(const std::string& path, const char* group, const char* key)
{
	IniFile file;
	if (file.Load(path) != B_OK)
		return {};
	std::vector<std::string> ids;
	for (const std::string& id : split_list(file.Value(group, key), ';')) {
		// Blanks around an ID are cut and a piece of nothing but blanks is dropped: for "
		// a.desktop " start is 1 and the last character is at 9, which gives the 9 characters
		// between.
		size_t start = id.find_first_not_of(" \t\r");
		if (start != std::string::npos)
			ids.push_back(id.substr(start, id.find_last_not_of(" \t\r") - start + 1));
	}
	return ids;
}

bool is_file(const std::string& path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_folder(const std::string& path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// id inside folder, where each '-' of the ID may stand for a sub-folder.
std::string resolve_id(const std::string& folder, const std::string& id)
{
	std::string direct = folder + "/" + id;
	if (is_file(direct))
		return direct;
	// Tries the dashes from left to right: "vendor-app.desktop" looks for "app.desktop" in the
	// sub-folder "vendor". The rest may hold dashes of its own, hence the recursion, which ends
	// because the rest is shorter each time.
	for (size_t dash = id.find('-'); dash != std::string::npos; dash = id.find('-', dash + 1)) {
		std::string sub = folder + "/" + id.substr(0, dash);
		if (!is_folder(sub))
			continue;
		std::string found = resolve_id(sub, id.substr(dash + 1));
		if (!found.empty())
			return found;
	}
	return std::string();
}

// Entries of Rummixfinder and its stand-ins: they must never become the editor.
bool is_our_own(const std::string& id, const DesktopEntry& entry, const std::string& program)
{
	if (entry.Has("X-Rummixfinder-Signature"))
		return true;
	if (id.rfind("org.quorvane.Rummixfinder", 0) == 0)
		return true;
	std::string name = program.substr(program.rfind('/') + 1);
	return name.rfind("rummixfinder", 0) == 0;
}

} // namespace

DefaultApplications::DefaultApplications(const EditorEnvironment& environment)
    : fEnvironment(environment)
{
}

std::vector<std::string> DefaultApplications::ListFiles() const
{
	std::vector<std::string> files;
	std::vector<std::string> desktops = fEnvironment.CurrentDesktops();
	// With the desktops "ubuntu" and "gnome", a folder gives ubuntu-mimeapps.list,
	// gnome-mimeapps.list and mimeapps.list, in that order.
	auto addFolder = [&](const std::string& folder) {
		for (const std::string& desktop : desktops)
			files.push_back(folder + "/" + desktop + "-mimeapps.list");
		files.push_back(folder + "/mimeapps.list");
	};
	for (const std::string& folder : fEnvironment.ConfigFolders())
		addFolder(folder);
	for (const std::string& folder : fEnvironment.DataFolders())
		addFolder(folder + "/applications");
	return files;
}

std::string DefaultApplications::FindEntry(const std::string& desktopId) const
{
	if (desktopId.empty() || desktopId.find('/') != std::string::npos ||
	    desktopId.rfind('.', 0) == 0)
		return std::string();
	// The first folder that has the ID wins, even if its entry turns out to be unusable: a Hidden
	// entry in an earlier folder masks a launchable one in a later folder.
	for (const std::string& folder : fEnvironment.DataFolders()) {
		std::string found = resolve_id(folder + "/applications", desktopId);
		if (!found.empty())
			return found;
	}
	return std::string();
}

std::vector<default_application> DefaultApplications::For(const char* mimeType) const
{
	std::vector<default_application> result;
	std::set<std::string> seen;
	auto consider = [&](const std::string& id, bool isDefault) {
		// Marked as seen before the tests, so a rejected ID is not loaded again for a later list,
		// and a default does not return as a mere association.
		if (!seen.insert(id).second)
			return;
		std::string path = FindEntry(id);
		default_application application;
		application.desktopId = id;
		application.isDefault = isDefault;
		// The order matters: IsLaunchable fills in the program that is_our_own then looks at.
		if (path.empty() || application.entry.Load(path) != B_OK ||
		    !application.entry.IsLaunchable(fEnvironment, &application.program) ||
		    is_our_own(id, application.entry, application.program))
			return;
		result.push_back(std::move(application));
	};

	std::vector<std::string> lists = ListFiles();
	// All defaults go in before the first association, so a default of the last list still
	// precedes an association of the first. Removals do not touch defaults.
	for (const std::string& list : lists) {
		for (const std::string& id : read_ids(list, "Default Applications", mimeType))
			consider(id, true);
	}
	// Associations, each list's removals applying to it and to those after it.
	std::set<std::string> removed;
	for (const std::string& list : lists) {
		// Removals are read before the additions of the same list, so an ID that is in both is
		// left out. One added by an earlier list has been considered already and stays.
		for (const std::string& id : read_ids(list, "Removed Associations", mimeType))
			removed.insert(id);
		for (const std::string& id : read_ids(list, "Added Associations", mimeType)) {
			if (removed.count(id) == 0)
				consider(id, false);
		}
	}
	// By now the removals of all lists are collected, so one made in any of them keeps an ID from
	// being taken from a cache.
	for (const std::string& folder : fEnvironment.DataFolders()) {
		for (const std::string& id :
		     read_ids(folder + "/applications/mimeinfo.cache", "MIME Cache", mimeType)) {
			if (removed.count(id) == 0)
				consider(id, false);
		}
	}
	return result;
}
