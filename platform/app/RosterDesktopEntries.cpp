#include "platform/app/RosterDesktopEntries.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/app/RosterLauncher.h"
#include "platform/storage/IniFile.h"
#include "platform/storage/XdgFolders.h"

namespace {

// The top folder has depth 0, so entries up to four folders below it are found. The bound also
// ends the walk when a symbolic link leads back to a parent, because stat follows links.
constexpr int kMaxDepth = 4;

struct desktop_entry {
	std::string signature;
	std::string exec;
	std::string tryExec;
	bool hidden = false;
};

bool read_entry(const std::string& path, desktop_entry* entry)
{
	IniFile file;
	if (file.Load(path) != B_OK)
		return false;
	const char* group = "Desktop Entry";
	entry->signature = file.Value(group, RosterDesktopEntries::kSignatureKey);
	entry->exec = file.Value(group, "Exec");
	entry->tryExec = file.Value(group, "TryExec");
	entry->hidden = file.Value(group, "Hidden") == "true";
	return true;
}

// binFolder: where a program named without a folder is looked for before PATH ("" for none).
std::string executable_of(const desktop_entry& entry, const std::string& binFolder)
{
	std::string program = entry.tryExec;
	if (program.empty())
		program = RosterDesktopEntries::ProgramOfExec(entry.exec);
	if (program.empty())
		return std::string();
	if (!binFolder.empty() && program.find('/') == std::string::npos) {
		std::string beside = RosterLauncher::FindInPath((binFolder + "/" + program).c_str());
		if (!beside.empty())
			return beside;
	}
	return RosterLauncher::FindInPath(program.c_str());
}

bool search_folder(const std::string& folder, const char* signature, int depth,
                   const std::string& binFolder, std::string* path)
{
	DIR* dir = opendir(folder.c_str());
	if (dir == nullptr)
		return false;
	std::vector<std::string> names;
	while (dirent* item = readdir(dir)) {
		if (item->d_name[0] != '.')
			names.push_back(item->d_name);
	}
	closedir(dir);
	std::sort(names.begin(), names.end());
	for (const std::string& name : names) {
		std::string full = folder + "/" + name;
		struct stat st;
		if (stat(full.c_str(), &st) != 0)
			continue;
		if (S_ISDIR(st.st_mode)) {
			if (depth < kMaxDepth && search_folder(full, signature, depth + 1, binFolder, path))
				return true;
			continue;
		}
		if (name.size() < 8 || name.compare(name.size() - 8, 8, ".desktop") != 0)
			continue;
		desktop_entry entry;
		if (!read_entry(full, &entry) || entry.hidden)
			continue;
		if (strcasecmp(entry.signature.c_str(), signature) != 0)
			continue;
		std::string executable = executable_of(entry, binFolder);
		if (!executable.empty()) {
			*path = executable;
			return true;
		}
	}
	return false;
}

// The folder of the running executable: <prefix>/bin, or build/app.
std::string own_folder()
{
	char path[PATH_MAX];
	ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
	if (length <= 0)
		return std::string();
	std::string executable(path, size_t(length));
	size_t slash = executable.rfind('/');
	if (slash == std::string::npos || slash == 0)
		return std::string();
	return executable.substr(0, slash);
}

// share/applications beside the folder of the running executable: build/share/applications
// for build/app/rummixfinder, <prefix>/share/applications for <prefix>/bin/rummixfinder.
std::string own_applications_folder()
{
	std::string own = own_folder();
	size_t parent = own.rfind('/');
	if (own.empty() || parent == std::string::npos)
		return std::string();
	return own.substr(0, parent) + "/share/applications";
}

void add_folder(std::vector<std::string>* folders, const std::string& folder)
{
	if (std::find(folders->begin(), folders->end(), folder) == folders->end())
		folders->push_back(folder);
}

} // namespace

std::vector<std::string> RosterDesktopEntries::ApplicationFolders()
{
	std::vector<std::string> folders;
	// The program's own folder comes first, so that it starts the stand-ins that came with it,
	// not those of another build or install.
	std::string own = own_applications_folder();
	if (!own.empty())
		folders.push_back(own);
	for (const std::string& folder : xdg_data_folders())
		add_folder(&folders, folder + "/applications");
	return folders;
}

std::string RosterDesktopEntries::ProgramOfExec(const std::string& exec)
{
	// The first word; double quotes group, a backslash escapes the next character.
	std::string word;
	bool quoted = false;
	size_t i = exec.find_first_not_of(" \t");
	if (i == std::string::npos)
		return word;
	for (; i < exec.size(); i++) {
		char c = exec[i];
		if (c == '"') {
			quoted = !quoted;
			continue;
		}
		if (c == '\\' && i + 1 < exec.size()) {
			word += exec[++i];
			continue;
		}
		if (!quoted && (c == ' ' || c == '\t'))
			break;
		word += c;
	}
	return word;
}

status_t RosterDesktopEntries::FindExecutable(const char* signature, std::string* path)
{
	if (signature == nullptr || signature[0] == '\0' || path == nullptr)
		return B_BAD_VALUE;
	// The entries installed with the program name programs installed beside it, which need
	// not be in PATH (a prefix of its own).
	std::string own = own_applications_folder();
	std::string bin = own_folder();
	for (const std::string& folder : ApplicationFolders()) {
		if (search_folder(folder, signature, 0, folder == own ? bin : std::string(), path))
			return B_OK;
	}
	return B_LAUNCH_FAILED_APP_NOT_FOUND;
}
