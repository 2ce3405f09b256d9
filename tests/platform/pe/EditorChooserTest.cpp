// Which editor the stand-in picks and how it words the command, worked out without starting
// anything: the desktop's precedence of defaults, Rummixfinder's own entries passed over, the
// variables' turn, and terminals found through x-terminal-emulator.

#include <gtest/gtest.h>

#include "PeTestSupport.h"
#include "platform/pe/EditorChooser.h"
#include "platform/pe/TerminalCommand.h"

namespace {

// Sets up four editors, none of them a default until a test writes a list. FirstAttempt turns the
// chooser's answer into a vector that can be compared wherever the test's folders lie.
class EditorChooserTest : public PeFixture {
protected:
	// The first attempt's argument vector with placeholders for the file and bin/.
	std::vector<std::string> FirstAttempt(const std::map<std::string, std::string>& extra = {},
	                                      int32 line = 4, std::vector<std::string>* notes = nullptr)
	{
		std::vector<std::string> ignored;
		auto attempts = EditorChooser(Environment(extra))
		                    .Attempts(fFile, line, notes != nullptr ? notes : &ignored);
		// An empty vector tells the tests that there is nothing to start; the reasons are in the
		// notes.
		if (attempts.empty())
			return {};
		std::vector<std::string> argv = attempts[0].argv;
		EXPECT_EQ(attempts[0].program.rfind('/', 0), 0u) << "a full path";
		// The file is replaced only as a whole argument, bin/ only as a prefix: the full path of
		// vim becomes BIN/vim, while a bare gedit stays as the Exec line has it.
		for (std::string& argument : argv) {
			if (argument == fFile)
				argument = "FILE";
			else if (argument.rfind(Bin(), 0) == 0)
				argument = "BIN" + argument.substr(Bin().size());
		}
		return argv;
	}

	void SetUp() override
	{
		PeFixture::SetUp();
		fFile = MakeFile("notes.txt");
		for (const char* name : {"gedit", "kate", "mousepad", "vim"})
			AddProgram(name);
		InstallEntry("gedit.desktop", "gedit %U");
		InstallEntry("kate.desktop", "kate -b %U");
		InstallEntry("mousepad.desktop", "mousepad %F");
		InstallEntry("vim.desktop", "vim %F", true);
	}

	std::string fFile;
};

TEST_F(EditorChooserTest, DefaultsFollowTheDesktopsPrecedence)
{
	// The lists are paths under fRoot with IDs separated by semicolons, the preferred one first;
	// expected uses FirstAttempt's placeholders.
	struct Row {
		const char* name;
		std::vector<std::pair<std::string, std::string>> lists; // file, ids
		std::map<std::string, std::string> variables;
		std::vector<std::string> expected;
	};
	const Row rows[] = {
	    {"the user's list",
	     {{"config/mimeapps.list", "kate.desktop"}},
	     {},
	     {"kate", "-b", "-l", "4", "FILE"}},
	    {"the desktop's own list before the user's",
	     {{"config/mimeapps.list", "kate.desktop"},
	      {"config/xfce-mimeapps.list", "mousepad.desktop"}},
	     {{"XDG_CURRENT_DESKTOP", "XFCE"}},
	     {"mousepad", "--line=4", "FILE"}},
	    {"another desktop's list does not count",
	     {{"config/mimeapps.list", "kate.desktop"},
	      {"config/gnome-mimeapps.list", "mousepad.desktop"}},
	     {{"XDG_CURRENT_DESKTOP", "XFCE"}},
	     {"kate", "-b", "-l", "4", "FILE"}},
	    {"the user's list before the system's",
	     {{"etc/mimeapps.list", "mousepad.desktop"}, {"config/mimeapps.list", "gedit.desktop"}},
	     {},
	     {"gedit", "+4", "FILE"}},
	    {"the system's configuration before the data folders' lists",
	     {{"share/applications/mimeapps.list", "gedit.desktop"},
	      {"etc/mimeapps.list", "kate.desktop"}},
	     {},
	     {"kate", "-b", "-l", "4", "FILE"}},
	    {"a default that is not installed gives way to the next one",
	     {{"config/mimeapps.list", "missing.desktop;mousepad.desktop;"}},
	     {},
	     {"mousepad", "--line=4", "FILE"}},
	    {"Rummixfinder's own entries are never the editor",
	     {{"config/mimeapps.list",
	       "org.quorvane.Rummixfinder.desktop;signed.desktop;gedit.desktop"}},
	     {},
	     {"gedit", "+4", "FILE"}},
	    {"an ID with dashes found in a vendor folder",
	     {{"config/mimeapps.list", "vendor-editor.desktop"}},
	     {},
	     {"mousepad", "--line=4", "FILE"}},
	};
	// The program exists, so a missing program cannot be why its entry is passed over.
	AddProgram("rummixfinder");
	InstallEntry("org.quorvane.Rummixfinder.desktop", "rummixfinder %F");
	InstallEntry("signed.desktop", "gedit %U", false,
	             "X-Rummixfinder-Signature=application/x-vnd.beunited.pe\n");
	// A dash in an ID can stand for a folder: vendor-editor.desktop is no file in applications/
	// itself and is found as vendor/editor.desktop.
	WriteFile(fRoot + "/data/applications/vendor/editor.desktop",
	          "[Desktop Entry]\nType=Application\nName=V\nExec=mousepad %F\n");
	// The rows share one set of folders, so each starts by removing every list. The Xfce list of
	// the second row would otherwise make mousepad win in the third, which also runs as XFCE and
	// expects kate.
	for (const Row& row : rows) {
		SCOPED_TRACE(row.name);
		for (const char* list :
		     {"config/mimeapps.list", "config/xfce-mimeapps.list", "config/gnome-mimeapps.list",
		      "etc/mimeapps.list", "share/applications/mimeapps.list"})
			std::remove((fRoot + "/" + list).c_str());
		for (const auto& [list, ids] : row.lists)
			SetDefault(list, ids);
		EXPECT_EQ(FirstAttempt(row.variables), row.expected);
	}
}

TEST_F(EditorChooserTest, AssociationsServeWhenNoDefaultIsSet)
{
	// No default: an added association, unless a list removes it; then the cache.
	WriteFile(fRoot + "/config/mimeapps.list",
	          "[Added Associations]\ntext/plain=kate.desktop;gedit.desktop;\n"
	          "[Removed Associations]\ntext/plain=kate.desktop;\n");
	// Kate is the first association added, but the removal in the same list cancels it, which
	// leaves gedit.
	EXPECT_EQ(FirstAttempt(), (std::vector<std::string>{"gedit", "+4", "FILE"}));

	// The user's list has to go, or its gedit association would still answer before the cache.
	std::remove((fRoot + "/config/mimeapps.list").c_str());
	WriteFile(fRoot + "/share/applications/mimeinfo.cache",
	          "[MIME Cache]\ntext/plain=mousepad.desktop;\n");
	EXPECT_EQ(FirstAttempt(), (std::vector<std::string>{"mousepad", "--line=4", "FILE"}));
}

TEST_F(EditorChooserTest, VisualThenEditorRunInATerminalOnlyWithoutADesktopEditor)
{
	AddProgram("nano");
	AddProgram("xterm");
	std::map<std::string, std::string> visual = {{"VISUAL", "nano -w"}, {"EDITOR", "vim"}};
	// Nothing on the desktop: $VISUAL, split into words, in the terminal.
	EXPECT_EQ(FirstAttempt(visual),
	          (std::vector<std::string>{"BIN/xterm", "-e", "BIN/nano", "-w", "+4", "FILE"}));
	// $VISUAL names nothing that exists: $EDITOR.
	std::vector<std::string> notes;
	// The note about $VISUAL is wanted even though $EDITOR then gives an attempt: notes also tell
	// of choices passed over on the way to one that works.
	EXPECT_EQ(FirstAttempt({{"VISUAL", "no-such-editor"}, {"EDITOR", "vim"}}, 4, &notes),
	          (std::vector<std::string>{"BIN/xterm", "-e", "BIN/vim", "+4", "FILE"}));
	EXPECT_NE(
	    std::find(notes.begin(), notes.end(), "$VISUAL names no-such-editor, which was not found."),
	    notes.end());
	// A desktop editor wins over both.
	SetDefault("config/mimeapps.list", "gedit.desktop");
	EXPECT_EQ(FirstAttempt(visual), (std::vector<std::string>{"gedit", "+4", "FILE"}));
}

TEST_F(EditorChooserTest, NothingToStartLeavesNotesThatSayWhatWasTried)
{
	std::vector<std::string> notes;
	// The four installed entries do not count here, since no list or cache ties them to
	// text/plain.
	EXPECT_TRUE(FirstAttempt({}, 4, &notes).empty());
	EXPECT_EQ(notes, (std::vector<std::string>{"The desktop has no application for text/plain.",
	                                           "$VISUAL is not set.", "$EDITOR is not set."}));

	// A terminal editor as the default, and no terminal at all.
	SetDefault("config/mimeapps.list", "vim.desktop");
	// Emptied so that the count below covers this call alone.
	notes.clear();
	EXPECT_TRUE(FirstAttempt({}, 4, &notes).empty());
	// One note only: once a default is named, the unset variables are not reported as well.
	ASSERT_EQ(notes.size(), 1u);
	EXPECT_NE(notes[0].find("vim (vim.desktop, the default for text/plain): it runs in a "
	                        "terminal, and no terminal emulator was found"),
	          std::string::npos)
	    << notes[0];
}

TEST_F(EditorChooserTest, TheTerminalAlternativeIsResolvedToTheTerminalItStandsFor)
{
	// Vim's entry needs a terminal, so every row has to go through the choice of one.
	SetDefault("config/mimeapps.list", "vim.desktop");
	struct Row {
		const char* name;
		const char* target;            // what x-terminal-emulator links to, under the root
		std::vector<std::string> also; // further programs in bin/
		std::vector<std::string> expected;
	};
	// The link's target decides the form. For gnome-terminal.wrapper the suffix is dropped and
	// gnome-terminal, found in bin/, gets its own "--"; xfce4-terminal is not in bin/, so that row
	// keeps the alternative and -e.
	const Row rows[] = {
	    {"a wrapper that re-parses -e: the terminal itself, its own way",
	     "alt/gnome-terminal.wrapper",
	     {"gnome-terminal"},
	     {"BIN/gnome-terminal", "--", "BIN/vim", "+4", "FILE"}},
	    {"a wrapper whose terminal is missing: the alternative with -e",
	     "alt/xfce4-terminal.wrapper",
	     {},
	     {"BIN/x-terminal-emulator", "-e", "BIN/vim", "+4", "FILE"}},
	    {"a known terminal: its own form",
	     "alt/terminator",
	     {},
	     {"ROOT/alt/terminator", "-x", "BIN/vim", "+4", "FILE"}},
	    {"an unknown terminal: -e as the alternative promises",
	     "alt/sakura",
	     {},
	     {"BIN/x-terminal-emulator", "-e", "BIN/vim", "+4", "FILE"}},
	};
	for (const Row& row : rows) {
		SCOPED_TRACE(row.name);
		// Clears the previous row's terminals and its link too: symlink fails on a name that
		// already exists.
		ClearPrograms();
		AddProgram("vim");
		std::string target = AddProgram(row.target, ".");
		ASSERT_EQ(symlink(target.c_str(), (Bin() + "/x-terminal-emulator").c_str()), 0);
		for (const std::string& program : row.also)
			AddProgram(program);
		// $TERMINAL comes after the alternative.
		AddProgram("foot");
		// FirstAttempt shortens only paths under bin/, and the terminator row starts a program in
		// alt/. Its ROOT is therefore filled in here: "ROOT/alt/terminator" loses four characters
		// and gets fRoot in front.
		std::vector<std::string> expected = row.expected;
		for (std::string& word : expected) {
			if (word.rfind("ROOT", 0) == 0)
				word = fRoot + word.substr(4);
		}
		// Foot is installed and named by $TERMINAL in every row, so a vector without it shows that
		// the alternative was preferred.
		EXPECT_EQ(FirstAttempt({{"TERMINAL", "foot"}}), expected);
	}
}

TEST_F(EditorChooserTest, OneStringTerminalsGetEachArgumentQuotedForTheShell)
{
	const std::string odd = "it's \"$HOME\" `x`\n\\ \xff";
	// Single quotes keep everything literal for the shell except a single quote itself. That one
	// closes the quoting, follows as \' and opens it again, so it's becomes 'it'\''s', while the
	// dollar sign, backticks, newline, backslash and the byte that is not UTF-8 pass unchanged.
	EXPECT_EQ(TerminalCommand::Wrap("/t/lxterminal", TerminalCommand::kOneString,
	                                {"/b/vim", "+2", "/f/" + odd}),
	          (std::vector<std::string>{"/t/lxterminal", "-e",
	                                    "'/b/vim' '+2' '/f/it'\\''s \"$HOME\" `x`\n\\ \xff'"}));
}

} // namespace
