#pragma once

// EditorEnvironment: the variables that decide which editor opens a file and how (PATH, the XDG
// folders, XDG_CURRENT_DESKTOP, VISUAL, EDITOR, TERMINAL), taken as a snapshot so that tests
// can name them without touching the process. Immutable after construction; any thread.

#include <map>
#include <string>
#include <vector>

class EditorEnvironment {
public:
	// The snapshot of this process's environment.
	static EditorEnvironment FromProcess();
	explicit EditorEnvironment(std::map<std::string, std::string> variables);

	// The value, or "" when unset.
	std::string Get(const char* name) const;
	// The absolute path of a program: a name with a slash as it is, else searched in PATH
	// (absolute entries only); "" when there is no such executable file.
	std::string FindProgram(const std::string& name) const;

	// The XDG config and data folders of this environment, by the rules of
	// platform/storage/XdgFolders.h.
	std::vector<std::string> ConfigFolders() const;
	std::vector<std::string> DataFolders() const;
	// The names of $XDG_CURRENT_DESKTOP in lower case, in order.
	std::vector<std::string> CurrentDesktops() const;

private:
	std::map<std::string, std::string> fVariables;
};

// Splits text at each separator; empty parts are dropped.
std::vector<std::string> split_list(const std::string& text, char separator);
