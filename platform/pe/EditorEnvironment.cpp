/*
 * Gives the editor search its view of the environment: variables, programs on the PATH, and the
 * folders and desktop names derived from them. The variables are copied once on construction, and
 * lookups use that copy, so later changes to the process environment are not seen and a caller can
 * supply a map of its own. The file system, in contrast, is asked anew at each program lookup.
 */
#include "platform/pe/EditorEnvironment.h"

#include <algorithm>
#include <cctype>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/storage/XdgFolders.h"

extern char** environ;

namespace {

bool is_executable_file(const std::string& path)
{
	struct stat st;
	// The test for a regular file is needed because folders usually carry execute permission too.
	return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

} // namespace

std::vector<std::string> split_list(const std::string& text, char separator)
{
	std::vector<std::string> parts;
	size_t start = 0;
	// Empty parts are dropped: "a::b" gives "a" and "b". The last round sets start past the size,
	// which ends the loop.
	while (start <= text.size()) {
		size_t end = text.find(separator, start);
		if (end == std::string::npos)
			end = text.size();
		if (end > start)
			parts.push_back(text.substr(start, end - start));
		start = end + 1;
	}
	return parts;
}

EditorEnvironment EditorEnvironment::FromProcess()
{
	std::map<std::string, std::string> variables;
	for (char** variable = environ; variable != nullptr && *variable != nullptr; variable++) {
		std::string text(*variable);
		// Split at the first equals sign, so A=b=c gives A the value "b=c".
		size_t equals = text.find('=');
		if (equals != std::string::npos)
			variables.emplace(text.substr(0, equals), text.substr(equals + 1));
	}
	return EditorEnvironment(std::move(variables));
}

EditorEnvironment::EditorEnvironment(std::map<std::string, std::string> variables)
    : fVariables(std::move(variables))
{
}

std::string EditorEnvironment::Get(const char* name) const
{
	auto found = fVariables.find(name);
	return found != fVariables.end() ? found->second : std::string();
}

std::string EditorEnvironment::FindProgram(const std::string& name) const
{
	if (name.empty())
		return std::string();
	// A name with a slash bypasses the PATH and must be absolute; "bin/ed" is not found.
	if (name.find('/') != std::string::npos)
		return name[0] == '/' && is_executable_file(name) ? name : std::string();
	std::string path = Get("PATH");
	if (path.empty())
		path = "/usr/local/bin:/usr/bin:/bin";
	// split_list gives no empty parts, so folder[0] can be read. The first match in PATH order
	// wins.
	for (const std::string& folder : split_list(path, ':')) {
		// A relative entry would make the answer depend on our working folder.
		if (folder[0] != '/')
			continue;
		std::string candidate = folder + "/" + name;
		if (is_executable_file(candidate))
			return candidate;
	}
	return std::string();
}

std::vector<std::string> EditorEnvironment::ConfigFolders() const
{
	return xdg_config_folders([this](const char* name) { return Get(name); });
}

std::vector<std::string> EditorEnvironment::DataFolders() const
{
	return xdg_data_folders([this](const char* name) { return Get(name); });
}

std::vector<std::string> EditorEnvironment::CurrentDesktops() const
{
	// The order is kept and the names are lowered for use in file names: "ubuntu:GNOME" gives
	// "ubuntu" and "gnome", the latter for gnome-mimeapps.list.
	std::vector<std::string> desktops = split_list(Get("XDG_CURRENT_DESKTOP"), ':');
	for (std::string& desktop : desktops)
		std::transform(desktop.begin(), desktop.end(), desktop.begin(),
		               [](unsigned char c) { return char(std::tolower(c)); });
	return desktops;
}
