// The editor stand-in as a running application: the real rummixfinder-pe, started by the
// roster with the open command, opens files in a recording editor that is the text/plain
// default of a private desktop (XDG folders of the test's own), directly or in a recording
// terminal, and shows its alert when nothing can be started.

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "PeTestSupport.h"
#include "platform/app/Messenger.h"
#include "platform/app/Roster.h"
#include "platform/app/RosterRegistry.h"
#include "platform/kernel/OS.h"
#include "platform/storage/Entry.h"
#include "tests/support/WaitUntil.h"

namespace {

constexpr const char* kPeSignature = "application/x-vnd.beunited.pe";
class PeStandInTest : public PeFixture {
protected:
	void SetUp() override
	{
		PeFixture::SetUp();
		for (const char* name :
		     {"PATH", "HOME", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME",
		      "XDG_DATA_DIRS", "XDG_RUNTIME_DIR", "VISUAL", "EDITOR", "TERMINAL",
		      "XDG_CURRENT_DESKTOP", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
			const char* value = getenv(name);
			if (value != nullptr)
				fSaved[name] = value;
			unsetenv(name);
		}
		for (const auto& [name, value] : Variables({{"XDG_RUNTIME_DIR", fRoot + "/runtime"},
		                                            {"PE_TEST_RECORD", fRoot + "/records"},
		                                            {"QT_QPA_PLATFORM", "offscreen"}}))
			setenv(name.c_str(), value.c_str(), 1);
		ASSERT_EQ(get_ref_for_path(PE_PROGRAM, &fPe), B_OK);
	}

	void TearDown() override
	{
		StopPe();
		unsetenv("PE_TEST_RECORD");
		for (const char* name : {"VISUAL", "EDITOR", "TERMINAL"})
			unsetenv(name);
		for (const auto& [name, value] : fSaved)
			setenv(name.c_str(), value.c_str(), 1);
		PeFixture::TearDown();
	}

	// Ends the running stand-in (it reads its environment once, at start).
	void StopPe()
	{
		team_id team = be_roster->TeamFor(&fPe);
		if (team < 0)
			return;
		(void)BMessenger(nullptr, team).SendMessage(B_QUIT_REQUESTED);
		if (!wait_until([&] { return !be_roster->IsRunning(&fPe); }, std::chrono::seconds(10)))
			kill(team, SIGKILL);
	}

	// Sends the open command as the window does: to the running stand-in, else as the
	// launch message of a new one.
	void Open(const std::string& path, int32 line)
	{
		entry_ref file;
		ASSERT_EQ(get_ref_for_path(path.c_str(), &file), B_OK);
		BMessage message('Cmdl');
		message.AddRef("refs", &file);
		if (line != -1)
			message.AddInt32("line", line);
		if (be_roster->IsRunning(&fPe)) {
			BMessenger pe(nullptr, be_roster->TeamFor(&fPe), nullptr);
			ASSERT_EQ(pe.SendMessage(&message, static_cast<BHandler*>(nullptr)), B_OK);
		} else {
			ASSERT_EQ(be_roster->Launch(&fPe, &message), B_OK);
		}
	}

	// The argument vector of the next program that recorded itself.
	std::vector<std::string> NextRecord()
	{
		std::string found;
		bool appeared = wait_until([&] {
			DIR* dir = opendir((fRoot + "/records").c_str());
			if (dir == nullptr)
				return false;
			while (dirent* item = readdir(dir)) {
				std::string name = item->d_name;
				if (name.rfind("rec-", 0) == 0 && name.find(".part") == std::string::npos &&
				    fSeen.insert(name).second) {
					found = name;
					break;
				}
			}
			closedir(dir);
			return !found.empty();
		});
		if (!appeared) {
			ADD_FAILURE() << "nothing was started";
			return {};
		}
		std::ifstream in(fRoot + "/records/" + found, std::ios::binary);
		std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		std::vector<std::string> argv;
		size_t start = 0;
		for (size_t end; (end = data.find('\0', start)) != std::string::npos; start = end + 1)
			argv.push_back(data.substr(start, end - start));
		return argv;
	}

	std::vector<std::string> OpenAndRecord(const std::string& path, int32 line)
	{
		Open(path, line);
		return NextRecord();
	}

	entry_ref fPe;
	std::map<std::string, std::string> fSaved;
	std::set<std::string> fSeen;
};

TEST_F(PeStandInTest, FileAndLineRowsOpenInTheDefaultEditorOfOneRunningStandIn)
{
	AddProgram("gedit");
	InstallEntry("org.gnome.gedit.desktop", "gedit %U");
	SetDefault("config/mimeapps.list", "org.gnome.gedit.desktop");
	std::string file = MakeFile("notes.txt");

	// A file row: no line. The stand-in starts with the command as its launch message.
	EXPECT_EQ(OpenAndRecord(file, -1), (std::vector<std::string>{"gedit", file}));
	ASSERT_TRUE(be_roster->IsRunning(&fPe));
	team_id team = be_roster->TeamFor(&fPe);
	// A line row, delivered to the running stand-in.
	EXPECT_EQ(OpenAndRecord(file, 12), (std::vector<std::string>{"gedit", "+12", file}));
	EXPECT_EQ(be_roster->TeamFor(&fPe), team);
	// A launch while it runs reaches the same one.
	entry_ref ref;
	ASSERT_EQ(get_ref_for_path(file.c_str(), &ref), B_OK);
	BMessage message('Cmdl');
	message.AddRef("refs", &ref);
	message.AddInt32("line", 3);
	EXPECT_EQ(be_roster->Launch(&fPe, &message), B_ALREADY_RUNNING);
	EXPECT_EQ(NextRecord(), (std::vector<std::string>{"gedit", "+3", file}));
	EXPECT_EQ(be_roster->TeamFor(&fPe), team);
}

TEST_F(PeStandInTest, AnIdleStandInQuitsAndTheNextRequestStartsAnotherOne)
{
	AddProgram("gedit");
	InstallEntry("gedit.desktop", "gedit %U");
	SetDefault("config/mimeapps.list", "gedit.desktop");
	std::string file = MakeFile("idle.txt");
	EXPECT_EQ(OpenAndRecord(file, 1), (std::vector<std::string>{"gedit", "+1", file}));
	team_id first = be_roster->TeamFor(&fPe);
	ASSERT_GE(first, 0);
	// Half a minute without a request, and some slack for a loaded machine.
	EXPECT_TRUE(wait_until([&] { return !be_roster->IsRunning(&fPe); }, std::chrono::seconds(90)));
	EXPECT_EQ(OpenAndRecord(file, 2), (std::vector<std::string>{"gedit", "+2", file}));
	EXPECT_NE(be_roster->TeamFor(&fPe), first);
}

TEST_F(PeStandInTest, EachKnownEditorGetsTheLineItsOwnWay)
{
	struct Row {
		const char* exec;
		int32 line;
		std::vector<std::string> expected;
	};
	const Row rows[] = {
	    {"gedit %U", 7, {"gedit", "+7", "FILE"}},
	    {"gnome-text-editor %U", 7, {"gnome-text-editor", "FILE"}},
	    {"kate -b %U", 7, {"kate", "-b", "-l", "7", "FILE"}},
	    {"kwrite %U", 7, {"kwrite", "-l", "7", "FILE"}},
	    {"mousepad %F", 7, {"mousepad", "--line=7", "FILE"}},
	    {"pluma %U", 7, {"pluma", "+7", "FILE"}},
	    {"xed %U", 7, {"xed", "+7", "FILE"}},
	    {"geany %F", 7, {"geany", "+7", "FILE"}},
	    {"featherpad %U", 7, {"featherpad", "+7", "FILE"}},
	    {"code --unity-launch %F", 7, {"code", "--unity-launch", "-g", "FILE:7"}},
	    {"codium %F", 7, {"codium", "-g", "FILE:7"}},
	    {"subl %F", 7, {"subl", "FILE:7"}},
	    {"gvim -f %F", 7, {"gvim", "-f", "+7", "FILE"}},
	    {"vim.gtk3 -g %F", 7, {"vim.gtk3", "-g", "+7", "FILE"}},
	    {"emacs %F", 7, {"emacs", "+7", "FILE"}},
	    {"emacsclient -n %F", 7, {"emacsclient", "-n", "+7", "FILE"}},
	    {"nano %F", 7, {"nano", "+7", "FILE"}},
	    {"micro %F", 7, {"micro", "+7", "FILE"}},
	    {"nvim %F", 7, {"nvim", "+7", "FILE"}},
	    // Not in the table: the file alone.
	    {"leafpad %f", 7, {"leafpad", "FILE"}},
	    // No file code: the file goes last; %i and %c go.
	    {"mousepad %i %c", 9, {"mousepad", "--line=9", "FILE"}},
	    // A line row whose text began with no digit: line 0, which no editor can show.
	    {"gedit %U", 0, {"gedit", "FILE"}},
	};
	std::string file = MakeFile("table.txt");
	int n = 0;
	for (const Row& row : rows) {
		SCOPED_TRACE(row.exec);
		std::string program(row.exec, std::string(row.exec).find(' '));
		std::string id = "editor" + std::to_string(n++) + ".desktop";
		AddProgram(program);
		InstallEntry(id, row.exec);
		SetDefault("config/mimeapps.list", id);
		EXPECT_EQ(OpenAndRecord(file, row.line), expand(row.expected, file, Bin()));
	}
}

TEST_F(PeStandInTest, OddFileNamesReachTheEditorUnchangedAsOneArgument)
{
	AddProgram("gedit");
	InstallEntry("gedit.desktop", "gedit %U");
	SetDefault("config/mimeapps.list", "gedit.desktop");
	for (const char* name : {"-n.txt", "--help", "it's \"q\" $HOME `x`.txt", "two\nlines.txt",
	                         "latin1-\xe9\xff.txt", "a;b&c|d>e.txt"}) {
		SCOPED_TRACE(name);
		std::string file = MakeFile(name);
		EXPECT_EQ(OpenAndRecord(file, 5), (std::vector<std::string>{"gedit", "+5", file}));
	}
}

TEST_F(PeStandInTest, TerminalEditorsRunInEachTerminalItsOwnWay)
{
	std::string file = MakeFile("it's a \"term\".txt");
	struct Row {
		const char* terminal;
		std::vector<std::string> expected;
	};
	const std::vector<std::string> vim = {"BIN/vim", "+3", "FILE"};
	auto with = [&](std::vector<std::string> head) {
		head.insert(head.end(), vim.begin(), vim.end());
		return head;
	};
	const Row rows[] = {
	    {"xterm", with({"BIN/xterm", "-e"})},
	    {"uxterm", with({"BIN/uxterm", "-e"})},
	    {"urxvt", with({"BIN/urxvt", "-e"})},
	    {"konsole", with({"BIN/konsole", "-e"})},
	    {"alacritty", with({"BIN/alacritty", "-e"})},
	    {"gnome-terminal", with({"BIN/gnome-terminal", "--"})},
	    {"xfce4-terminal", with({"BIN/xfce4-terminal", "-x"})},
	    {"mate-terminal", with({"BIN/mate-terminal", "-x"})},
	    {"terminator", with({"BIN/terminator", "-x"})},
	    {"kitty", with({"BIN/kitty"})},
	    {"foot", with({"BIN/foot"})},
	    {"wezterm", with({"BIN/wezterm", "start", "--"})},
	    // One string for a shell, checked below by running it.
	    {"lxterminal", {"BIN/lxterminal", "-e"}},
	    {"qterminal", {"BIN/qterminal", "-e"}},
	    {"tilix", {"BIN/tilix", "-e"}},
	};
	InstallEntry("vim.desktop", "vim %F", true);
	SetDefault("config/mimeapps.list", "vim.desktop");
	for (const Row& row : rows) {
		SCOPED_TRACE(row.terminal);
		ClearPrograms();
		AddProgram("vim");
		AddProgram(row.terminal);
		std::vector<std::string> got = OpenAndRecord(file, 3);
		std::vector<std::string> expected = expand(row.expected, file, Bin());
		if (expected.size() == 2) {
			ASSERT_EQ(got.size(), 3u);
			got.resize(2);
			EXPECT_EQ(got, expected);
			continue;
		}
		EXPECT_EQ(got, expected);
	}

	// The one-string form, run as the terminal's shell runs it, gives the editor its vector.
	ClearPrograms();
	AddProgram("vim");
	AddProgram("lxterminal");
	std::vector<std::string> got = OpenAndRecord(file, 3);
	ASSERT_EQ(got.size(), 3u);
	pid_t shell = fork();
	if (shell == 0) {
		execl("/bin/sh", "sh", "-c", got[2].c_str(), static_cast<char*>(nullptr));
		_exit(127);
	}
	int status = 0;
	ASSERT_EQ(waitpid(shell, &status, 0), shell);
	EXPECT_EQ(NextRecord(), expand(vim, file, Bin()));
}

TEST_F(PeStandInTest, VisualRunsInATerminalWhenTheDesktopHasNoEditor)
{
	setenv("VISUAL", "nano -w", 1);
	setenv("EDITOR", "vim", 1);
	AddProgram("nano");
	AddProgram("vim");
	AddProgram("xterm");
	std::string file = MakeFile("-dash.txt");
	EXPECT_EQ(OpenAndRecord(file, 8),
	          expand({"BIN/xterm", "-e", "BIN/nano", "-w", "+8", "FILE"}, file, Bin()));
}

TEST_F(PeStandInTest, AnAlertSaysWhatWasTriedWhenNothingCanBeStarted)
{
	auto countWindows = [&] {
		BMessage request(B_COUNT_PROPERTIES);
		request.AddSpecifier("Window");
		BMessage reply;
		int32 count = -1;
		if (BMessenger(kPeSignature).SendMessage(&request, &reply, 5000000, 5000000) == B_OK)
			(void)reply.FindInt32("result", &count);
		return count;
	};
	auto alertText = [&](int32 window) {
		BMessage request(B_GET_PROPERTY);
		request.AddSpecifier("Text");
		request.AddSpecifier("View", "_tv_");
		request.AddSpecifier("Window", window);
		BMessage reply;
		const char* text = nullptr;
		if (BMessenger(kPeSignature).SendMessage(&request, &reply, 5000000, 5000000) != B_OK ||
		    reply.FindString("result", &text) != B_OK)
			return std::string();
		return std::string(text);
	};

	// A terminal editor as the default and no terminal; no $VISUAL or $EDITOR either way.
	AddProgram("vim");
	InstallEntry("vim.desktop", "vim %F", true);
	SetDefault("config/mimeapps.list", "vim.desktop");
	std::string file = MakeFile("lost.txt");
	Open(file, 2);
	ASSERT_TRUE(wait_until([&] { return countWindows() == 1; }));
	std::string alert = alertText(0);
	for (const std::string& part :
	     {std::string("could not open \"") + file + "\"",
	      std::string("vim (vim.desktop, the default for text/plain): it runs in a terminal, and "
	                  "no terminal emulator was found"),
	      std::string("xdg-mime default org.gnome.gedit.desktop text/plain")})
		EXPECT_NE(alert.find(part), std::string::npos) << part << "\nnot in\n" << alert;
	// Nothing was started.
	DIR* dir = opendir((fRoot + "/records").c_str());
	int records = 0;
	while (dirent* item = readdir(dir))
		records += item->d_name[0] != '.';
	closedir(dir);
	EXPECT_EQ(records, 0);

	// More files for the same reason add no alert; then, with no desktop editor at all, a new
	// one names the variables too. The requests are handled in order, so once that one is
	// there the others have been handled.
	Open(MakeFile("lost too.txt"), 3);
	Open(file, -1);
	std::remove((fRoot + "/config/mimeapps.list").c_str());
	std::remove((fRoot + "/data/applications/vim.desktop").c_str());
	Open(file, 2);
	ASSERT_TRUE(
	    wait_until([&] { return alertText(1).find("$VISUAL is not set.") != std::string::npos; }));
	EXPECT_EQ(countWindows(), 2);
	alert = alertText(1);
	for (const char* part : {"The desktop has no application for text/plain.",
	                         "$VISUAL is not set.", "$EDITOR is not set."})
		EXPECT_NE(alert.find(part), std::string::npos) << part << "\nnot in\n" << alert;
}

} // namespace
