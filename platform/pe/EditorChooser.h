#pragma once

// EditorChooser: decides how a file is opened in the user's text editor at a line. The editors
// are the desktop's applications for text/plain in order of preference (DefaultApplications),
// never Rummixfinder's own; each gets the line in its own syntax where it is known
// (EditorLineSyntax), and one marked Terminal=true runs in the terminal emulator
// (TerminalCommand). Only when the desktop has no application for text/plain at all do $VISUAL,
// then $EDITOR, run in a terminal. The result is a list of argument vectors to try in order,
// and what was found wanting on the way, so that a failure can say what was tried. Nothing here
// runs a program or a shell. Stateless; any thread.

#include <string>
#include <vector>

#include "platform/pe/EditorEnvironment.h"
#include "platform/support/SupportDefs.h"

struct editor_attempt {
	// What this is, for messages: "gedit (org.gnome.gedit.desktop, the default for
	// text/plain)".
	std::string description;
	// The executable to start, as a full path, and its argument vector (argv[0] included).
	std::string program;
	std::vector<std::string> argv;
};

class EditorChooser {
public:
	explicit EditorChooser(EditorEnvironment environment);

	// The ways to open file (an absolute path) at line (below 1: no line), best first.
	// *notes gets one line for each candidate that could not be used, and why.
	std::vector<editor_attempt> Attempts(const std::string& file, int32 line,
	                                     std::vector<std::string>* notes) const;

private:
	void AddDesktopEditors(const std::string& file, int32 line, std::vector<editor_attempt>* out,
	                       std::vector<std::string>* notes, bool* desktopHasEditor) const;
	void AddVariableEditor(const char* variable, const std::string& file, int32 line,
	                       std::vector<editor_attempt>* out, std::vector<std::string>* notes) const;

	EditorEnvironment fEnvironment;
};
