// rummixfinder-script against a running application with two windows: the application answers
// for its windows and forwards the rest to the window named by index; errors come back as
// errors, never as a crash.

#include <array>
#include <cstdio>
#include <sys/wait.h>

#include "RosterTestSupport.h"
#include "platform/app/Messenger.h"

namespace {

// The helper is addressed by this signature both from the test's own messenger and as the tool's
// first argument, so both talk to the same running application.
const char* kSignature = "application/x-vnd.test-roster-single";

// The status is the tool's exit code, or -1 when the pipe could not be opened or the command did
// not exit normally. The text holds standard output and standard error together.
struct Outcome {
	int status;
	std::string out;
};

// The arguments go through a shell unquoted, so it splits them at spaces, and quotes inside them
// work: '(-5, 0, 80, 60)' reaches the tool as one argument.
Outcome run_tool(const std::string& arguments)
{
	std::string command = std::string("'") + SCRIPT_TOOL + "' " + arguments + " 2>&1";
	FILE* pipe = popen(command.c_str(), "r");
	Outcome outcome{-1, ""};
	if (pipe == nullptr)
		return outcome;
	std::array<char, 512> buffer;
	size_t count;
	// The buffer has no terminating null, so the byte count decides how much is appended.
	while ((count = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
		outcome.out.append(buffer.data(), count);
	int status = pclose(pipe);
	outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	return outcome;
}

class ScriptToolTest : public RosterFixture {};

TEST_F(ScriptToolTest, RequestsAndTheirReplies)
{
	pid_t running = Start(SINGLE_APP);
	// The application must be ready before a messenger can find it by signature.
	ASSERT_TRUE(WaitForEvent(running, "ready"));
	BMessenger app(kSignature);
	for (const char* title : {"First", "Second"}) {
		BMessage add(four_char_code("WIN+"));
		add.AddString("title", title);
		BMessage reply;
		// Waiting for each reply fixes the order of the windows: First gets index 0 and Second
		// index 1.
		ASSERT_EQ(app.SendMessage(&add, &reply, 20000000, 30000000), B_OK);
	}

	struct Row {
		const char* arguments;
		int status;
		const char* output; // exact, or the start of the message for errors
	};
	// The rows run in order against the same two windows, so later rows see what earlier ones set:
	// Window 0 answers First, then Renamed. Index -1 counts from the end and gives Second. Exit
	// code 1 is an error from the request, 2 a command line that does not parse.
	const Row rows[] = {
	    {"count Window", 0, "2\n"},
	    {"get Window 1", 0, "Second\n"},
	    {"get Title of Window 0", 0, "First\n"},
	    {"get Title of Window -1", 0, "Second\n"},
	    {"set Title of Window 0 to Renamed", 0, ""},
	    {"get Title of Window 0", 0, "Renamed\n"},
	    {"send 1000 to Window 0", 0, ""},
	    {"get Frame of Window 1", 0, "0,0,99,49\n"},
	    {"set Frame of Window 1 to 10,20,409.5,319", 0, ""},
	    {"get Frame of Window 1", 0, "10,20,409.5,319\n"},
	    {"set Frame of Window 1 to '(-5, 0, 80, 60)'", 0, ""},
	    {"get Frame of Window 1", 0, "-5,0,80,60\n"},
	    // Not four numbers: sent as text, which a frame does not take.
	    {"set Frame of Window 1 to 1,2,3", 1, "rummixfinder-script: error"},
	    {"set Frame of Window 1 to 1,2,3,x", 1, "rummixfinder-script: error"},
	    {"--string set Frame of Window 1 to 1,2,3,4", 1, "rummixfinder-script: error"},
	    {"get Title of Window 5", 1, "rummixfinder-script: error"},
	    {"get Colour", 1, "rummixfinder-script: error"},
	    {"count Window of", 2, "usage:"},
	    {"frobnicate Window", 2, "usage:"},
	    {"set Title of Window 0", 2, "usage:"},
	};
	for (const Row& row : rows) {
		SCOPED_TRACE(row.arguments);
		Outcome outcome = run_tool(std::string(kSignature) + " " + row.arguments);
		EXPECT_EQ(outcome.status, row.status) << outcome.out;
		if (row.status == 0)
			EXPECT_EQ(outcome.out, row.output);
		else
			EXPECT_EQ(outcome.out.rfind(row.output, 0), 0u) << outcome.out;
	}
	// The code 1000 was sent after the renaming, so the log names the window by its new title.
	EXPECT_TRUE(WaitForEvent(running, "window-got 1000 Renamed"));
	EXPECT_NE(run_tool(std::string(kSignature) + " get Title of Window 5")
	              .out.find("Window index out of range"),
	          std::string::npos);

	// An application that is not running has its own exit code, 3, apart from a refused request.
	Outcome absent = run_tool("application/x-vnd.test-not-running count Window");
	EXPECT_EQ(absent.status, 3) << absent.out;
	Outcome help = run_tool("--help");
	EXPECT_EQ(help.status, 0);
	EXPECT_NE(help.out.find("count SPECIFIERS"), std::string::npos);
}

} // namespace
