/*
 * Chooses a terminal emulator and builds the argument vector that makes it run a command. Build
 * settles on a path and a form together, then Wrap joins them with the command. One table gives
 * the form for a name, the order of the PATH search and the names listed for messages, so a new
 * terminal needs only a new row there.
 */
#include "platform/pe/TerminalCommand.h"

#include <climits>
#include <cstdlib>

#include "platform/pe/EditorEnvironment.h"

namespace {

struct known_terminal {
	const char* name;
	TerminalCommand::Form form;
};

// Also the order in which they are looked for in PATH.
const known_terminal kTerminals[] = {
    {"gnome-terminal", TerminalCommand::kDoubleDash},
    {"konsole", TerminalCommand::kDashE},
    {"xfce4-terminal", TerminalCommand::kDashX},
    {"mate-terminal", TerminalCommand::kDashX},
    {"terminator", TerminalCommand::kDashX},
    {"alacritty", TerminalCommand::kDashE},
    {"kitty", TerminalCommand::kBare},
    {"foot", TerminalCommand::kBare},
    {"wezterm", TerminalCommand::kStartDashes},
    {"urxvt", TerminalCommand::kDashE},
    {"uxterm", TerminalCommand::kDashE},
    {"xterm", TerminalCommand::kDashE},
    {"lxterminal", TerminalCommand::kOneString},
    {"qterminal", TerminalCommand::kOneString},
    {"tilix", TerminalCommand::kOneString},
};

const known_terminal* find_terminal(const std::string& name)
{
	for (const known_terminal& terminal : kTerminals) {
		if (name == terminal.name)
			return &terminal;
	}
	return nullptr;
}

std::string base_name(const std::string& path)
{
	return path.substr(path.rfind('/') + 1);
}

// Follows symbolic links to the real file. A path that cannot be resolved comes back unchanged.
std::string resolved(const std::string& path)
{
	char buffer[PATH_MAX];
	return realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : path;
}

// x-terminal-emulator stands for another terminal: that one's path and form. Debian's
// *.wrapper scripts turn -e into the terminal's own re-parsed string, so the real program is
// called instead, with its own form.
void resolve_alternative(const EditorEnvironment& environment, const std::string& alternative,
                         std::string* terminal, TerminalCommand::Form* form)
{
	std::string target = resolved(alternative);
	std::string name = base_name(target);
	const std::string wrapper = ".wrapper";
	// The name must be longer than the suffix, which keeps the subtraction from wrapping and the
	// remaining name from being empty: "gnome-terminal.wrapper" leaves "gnome-terminal".
	if (name.size() > wrapper.size() &&
	    name.compare(name.size() - wrapper.size(), wrapper.size(), wrapper) == 0) {
		std::string real = name.substr(0, name.size() - wrapper.size());
		std::string found = environment.FindProgram(real);
		// Both are needed: a table row, so that the form is known, and an executable in PATH to
		// start.
		if (find_terminal(real) != nullptr && !found.empty()) {
			*terminal = found;
			*form = TerminalCommand::FormFor(real);
			return;
		}
		// The wrapper alone: it takes -e as Debian asks of the alternative.
		*terminal = alternative;
		*form = TerminalCommand::kDashE;
		return;
	}
	// A known target is started by its resolved path; any other keeps the alternative's own path
	// and gets -e.
	if (find_terminal(name) != nullptr) {
		*terminal = target;
		*form = TerminalCommand::FormFor(name);
		return;
	}
	*terminal = alternative;
	*form = TerminalCommand::kDashE;
}

} // namespace

TerminalCommand::Form TerminalCommand::FormFor(const std::string& terminal)
{
	const known_terminal* known = find_terminal(base_name(terminal));
	return known != nullptr ? known->form : kDashE;
}

std::string TerminalCommand::ShellQuote(const std::string& word)
{
	// Within single quotes a shell takes each character literally, so only the quote itself needs
	// care: it's becomes 'it'\''s'. An empty word becomes '' and so still counts as an argument.
	std::string quoted = "'";
	for (char c : word) {
		if (c == '\'')
			quoted += "'\\''";
		else
			quoted += c;
	}
	return quoted + "'";
}

std::vector<std::string> TerminalCommand::Wrap(const std::string& terminal, Form form,
                                               const std::vector<std::string>& command)
{
	std::vector<std::string> argv{terminal};
	switch (form) {
	case kDashE:
		argv.push_back("-e");
		break;
	case kDashX:
		argv.push_back("-x");
		break;
	case kDoubleDash:
		argv.push_back("--");
		break;
	case kBare:
		break;
	case kStartDashes:
		argv.insert(argv.end(), {"start", "--"});
		break;
	// The whole command becomes one argument: {vim, +5, my file} gives 'vim' '+5' 'my file' after
	// -e. It returns here because the code after the switch would append the words a second time.
	case kOneString: {
		std::string line;
		for (const std::string& word : command)
			line += (line.empty() ? "" : " ") + ShellQuote(word);
		argv.insert(argv.end(), {"-e", line});
		return argv;
	}
	}
	argv.insert(argv.end(), command.begin(), command.end());
	return argv;
}

status_t TerminalCommand::Build(const EditorEnvironment& environment,
                                const std::vector<std::string>& command, std::string* terminal,
                                std::vector<std::string>* argv)
{
	Form form = kDashE;
	std::string alternative = environment.FindProgram("x-terminal-emulator");
	// The value of $TERMINAL is taken as one program name and is not split into words.
	std::string chosen = environment.FindProgram(environment.Get("TERMINAL"));
	if (!alternative.empty()) {
		// Sets both chosen and form on each of its paths, so a program found through $TERMINAL is
		// dropped here.
		resolve_alternative(environment, alternative, &chosen, &form);
	} else if (!chosen.empty()) {
		form = FormFor(chosen);
	} else {
		// The first row found in PATH wins. After a miss chosen is empty again, which the check
		// below relies on.
		for (const known_terminal& known : kTerminals) {
			chosen = environment.FindProgram(known.name);
			if (!chosen.empty()) {
				form = known.form;
				break;
			}
		}
	}
	// On failure neither output is written.
	if (chosen.empty())
		return B_ENTRY_NOT_FOUND;
	*terminal = chosen;
	*argv = Wrap(chosen, form, command);
	return B_OK;
}

std::string TerminalCommand::SearchedNames()
{
	std::string names = "x-terminal-emulator, $TERMINAL";
	for (const known_terminal& known : kTerminals)
		names += std::string(", ") + known.name;
	return names;
}
