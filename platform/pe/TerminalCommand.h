#pragma once

// TerminalCommand: runs a command in the desktop's terminal emulator, handing the terminal the
// command's own argument vector so that every argument arrives unchanged. The terminal is
// x-terminal-emulator (resolved to the program it stands for, whose own form is used where the
// name is a wrapper that would re-parse the command), else $TERMINAL, else the first of a list
// of known terminals found in PATH. Each terminal gets the command its own way (-e, -x, --,
// bare, or one string quoted for a POSIX shell where that is all it takes). Stateless; any
// thread.

#include <string>
#include <vector>

#include "platform/support/SupportDefs.h"

class EditorEnvironment;

class TerminalCommand {
public:
	enum Form {
		kDashE,       // TERMINAL -e PROGRAM ARGS... (xterm, konsole, alacritty, ...)
		kDashX,       // TERMINAL -x PROGRAM ARGS... (xfce4-terminal, mate-terminal, terminator)
		kDoubleDash,  // TERMINAL -- PROGRAM ARGS... (gnome-terminal)
		kBare,        // TERMINAL PROGRAM ARGS... (kitty, foot)
		kStartDashes, // TERMINAL start -- PROGRAM ARGS... (wezterm)
		kOneString,   // TERMINAL -e 'PROGRAM' 'ARGS'... (lxterminal, qterminal, tilix)
	};

	// The form for a terminal program by its name (a path or a name); an unknown one takes -e.
	static Form FormFor(const std::string& terminal);
	// The argument vector that runs command in terminal (a full path) with form.
	static std::vector<std::string> Wrap(const std::string& terminal, Form form,
	                                     const std::vector<std::string>& command);
	// The terminal's argument vector for command; B_ENTRY_NOT_FOUND when no terminal was found.
	// *terminal gets the terminal's path.
	[[nodiscard]] static status_t Build(const EditorEnvironment& environment,
	                                    const std::vector<std::string>& command,
	                                    std::string* terminal, std::vector<std::string>* argv);
	// The terminals looked for, for messages: "x-terminal-emulator, $TERMINAL, xterm, ...".
	static std::string SearchedNames();
	// A word quoted for a POSIX shell: in single quotes, each ' written as '\''.
	static std::string ShellQuote(const std::string& word);
};
