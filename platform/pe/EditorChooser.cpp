/*
 * Builds the list of commands that may open a text file at a line, and notes why other candidates
 * were passed over. The desktop's applications come first; the variables are consulted only if
 * there are none. Either way the command is made with the file in it, then given the line, and
 * wrapped in a terminal last, since the index of the file holds only for the unwrapped command.
 * Notes are appended to what the caller's vector already holds.
 */
#include "platform/pe/EditorChooser.h"

#include "platform/pe/DefaultApplications.h"
#include "platform/pe/EditorLineSyntax.h"
#include "platform/pe/TerminalCommand.h"

namespace {

constexpr const char* kTextType = "text/plain";

std::string base_name(const std::string& path)
{
	return path.substr(path.rfind('/') + 1);
}

// The words of a variable such as VISUAL="emacs -nw", split at blanks (never by a shell).
std::vector<std::string> command_words(const std::string& value)
{
	std::vector<std::string> words;
	std::string word;
	// Quotes and backslashes are ordinary characters here. Runs of blanks give no empty words.
	for (char c : value) {
		if (c == ' ' || c == '\t' || c == '\n') {
			if (!word.empty())
				words.push_back(word);
			word.clear();
		} else {
			word += c;
		}
	}
	if (!word.empty())
		words.push_back(word);
	return words;
}

} // namespace

EditorChooser::EditorChooser(EditorEnvironment environment) : fEnvironment(std::move(environment))
{
}

std::vector<editor_attempt> EditorChooser::Attempts(const std::string& file, int32 line,
                                                    std::vector<std::string>* notes) const
{
	std::vector<editor_attempt> attempts;
	bool desktopHasEditor = false;
	// The flag tells that an application exists, not that it gave an attempt. If each one fails on
	// its Exec line or its terminal, the result is empty with notes to explain it, and the
	// variables are still not tried.
	AddDesktopEditors(file, line, &attempts, notes, &desktopHasEditor);
	if (!desktopHasEditor) {
		notes->push_back(std::string("The desktop has no application for ") + kTextType + ".");
		AddVariableEditor("VISUAL", file, line, &attempts, notes);
		AddVariableEditor("EDITOR", file, line, &attempts, notes);
	}
	return attempts;
}

void EditorChooser::AddDesktopEditors(const std::string& file, int32 line,
                                      std::vector<editor_attempt>* out,
                                      std::vector<std::string>* notes, bool* desktopHasEditor) const
{
	DefaultApplications applications(fEnvironment);
	for (const default_application& application : applications.For(kTextType)) {
		*desktopHasEditor = true;
		std::string description = base_name(application.program) + " (" + application.desktopId +
		                          (application.isDefault ? ", the default for " : ", for ") +
		                          kTextType + ")";
		std::vector<std::string> command;
		int fileIndex = -1;
		if (!application.entry.CommandFor(file, &command, &fileIndex)) {
			notes->push_back(description + ": its Exec line cannot be read.");
			continue;
		}
		// The form is looked up by the program's name as the entry writes it, before command[0]
		// may be replaced by the full path below.
		EditorLineSyntax::Apply(EditorLineSyntax::FormFor(command[0]), line, fileIndex, &command);
		editor_attempt attempt;
		attempt.description = description;
		if (!application.entry.BoolValue("Terminal")) {
			// The path to execute and argv[0] may differ: argv[0] stays as the Exec line has it.
			attempt.program = application.program;
			attempt.argv = command;
			out->push_back(std::move(attempt));
			continue;
		}
		// Build sets attempt.program for the terminal, so the editor's full path has to travel in
		// the command itself.
		command[0] = application.program;
		if (TerminalCommand::Build(fEnvironment, command, &attempt.program, &attempt.argv) !=
		    B_OK) {
			notes->push_back(description +
			                 ": it runs in a terminal, and no terminal emulator "
			                 "was found (looked for " +
			                 TerminalCommand::SearchedNames() + ").");
			continue;
		}
		// Only now is the terminal known; the note above uses the description without it.
		attempt.description += " in " + base_name(attempt.program);
		out->push_back(std::move(attempt));
	}
}

void EditorChooser::AddVariableEditor(const char* variable, const std::string& file, int32 line,
                                      std::vector<editor_attempt>* out,
                                      std::vector<std::string>* notes) const
{
	std::string name = std::string("$") + variable;
	std::vector<std::string> command = command_words(fEnvironment.Get(variable));
	// A variable that is unset, empty or all blanks ends here alike.
	if (command.empty()) {
		notes->push_back(name + " is not set.");
		return;
	}
	std::string program = fEnvironment.FindProgram(command[0]);
	if (program.empty()) {
		notes->push_back(name + " names " + command[0] + ", which was not found.");
		return;
	}
	// Taken before command[0] becomes the full path, so the lookup sees the name as the user wrote
	// it.
	EditorLineSyntax::Form form = EditorLineSyntax::FormFor(command[0]);
	command[0] = program;
	command.push_back(file);
	// The file was just added as the last word: "emacs -nw" makes three words with it, so its
	// index is 2.
	EditorLineSyntax::Apply(form, line, int(command.size()) - 1, &command);
	editor_attempt attempt;
	attempt.description = base_name(program) + " (" + name + ")";
	if (TerminalCommand::Build(fEnvironment, command, &attempt.program, &attempt.argv) != B_OK) {
		notes->push_back(attempt.description + ": no terminal emulator was found (looked for " +
		                 TerminalCommand::SearchedNames() + ").");
		return;
	}
	attempt.description += " in " + base_name(attempt.program);
	out->push_back(std::move(attempt));
}
