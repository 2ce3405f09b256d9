// Opening a document in its preferred application: the opener's failures reach the asker with
// what the opener said, however long what it started keeps running.

#include "platform/app/DocumentOpener.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/app/Looper.h"
#include "platform/kernel/OS.h"
#include "tests/support/RecordingLooper.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"

namespace fs = std::filesystem;

namespace {

// The code the opener puts on its failure message. The tests pass it to Open and pick the failures
// out of the record by it.
constexpr uint32 kFailed = 'fail';

// Replaces the real opener with a shell script found through PATH, and collects the failure
// messages in a looper of its own.
class DocumentOpenerTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(fFolder.Make("opener-test")) << fFolder.Error();
		fRoot = fFolder.Path();
		fs::create_directories(fRoot / "bin");
		// The space in the name shows whether the path reaches the opener as one argument.
		fDocument = (fRoot / "a document.txt").string();
		std::ofstream(fDocument) << "text\n";
		const char* path = getenv("PATH");
		fSavedPath = path != nullptr ? path : "";
		// The test's folder goes first so that its xdg-open wins over an installed one. The old
		// entries stay because the scripts need sleep, head, tr and touch.
		setenv("PATH", ((fRoot / "bin").string() + ":" + fSavedPath).c_str(), 1);
		fLooper = new RecordingLooper(&fRecord, "opener test");
		fLooper->Run();
	}

	void TearDown() override
	{
		// Quit needs the lock and deletes the looper, so nothing writes to fRecord when the
		// fixture is destroyed.
		fLooper->Lock();
		fLooper->Quit();
		setenv("PATH", fSavedPath.c_str(), 1);
		fFolder.Remove();
	}

	// An opener that runs the shell script body with the document as $1.
	void WriteOpener(const std::string& body)
	{
		fs::path opener = fRoot / "bin" / "xdg-open";
		// The stream is a temporary, closed at the end of this statement, so the script is
		// completely written before it is made executable and run.
		std::ofstream(opener) << "#!/bin/sh\n" << body << "\n";
		chmod(opener.c_str(), 0755);
	}

	TempFolder fFolder;
	fs::path fRoot;
	std::string fDocument;
	std::string fSavedPath;
	// The failures once `count` have arrived (or after a bounded wait).
	std::vector<BMessage> Failures(int32 count)
	{
		(void)fRecord.WaitFor(kFailed, count);
		// Returns whatever has come, even after a timeout, so each caller checks the size before
		// it uses an element.
		return fRecord.Messages(kFailed);
	}

	MessageRecord fRecord;
	RecordingLooper* fLooper = nullptr;
};

} // namespace

TEST_F(DocumentOpenerTest, AFailureArrivesWithTheStatusAndWhatTheOpenerSaid)
{
	// What it starts keeps the opener's standard error open for half a minute: the failure
	// must not wait for it.
	const fs::path pid = fRoot / "application.pid";
	// The background sleep inherits standard error, and $! is its process id. The script then
	// prints three lines, the middle one blank, and exits with 4.
	WriteOpener("sleep 30 &\necho $! > '" + pid.string() +
	            "'\n"
	            "echo \"opening $1\" >&2\necho >&2\necho 'no application for it' >&2\nexit 4");
	ASSERT_EQ(DocumentOpener::Open(fDocument.c_str(), BMessenger(fLooper), kFailed), B_OK);
	std::vector<BMessage> failures = Failures(1);
	ASSERT_EQ(failures.size(), 1u);
	pid_t application = 0;
	// The script writes this file before it exits, and the failure carries its exit status, so the
	// id is there to be read by now.
	std::ifstream(pid) >> application;
	ASSERT_GT(application, 0);
	// Signal 0 delivers nothing and only tests whether the process exists.
	EXPECT_EQ(kill(application, 0), 0) << "the failure waited for the application to end";
	kill(application, SIGTERM);
	const char* path = nullptr;
	const char* diagnostic = nullptr;
	int32 status = 0;
	ASSERT_EQ(failures[0].FindString("path", &path), B_OK);
	ASSERT_EQ(failures[0].FindString("diagnostic", &diagnostic), B_OK);
	ASSERT_EQ(failures[0].FindInt32("status", &status), B_OK);
	EXPECT_EQ(std::string(path), fDocument);
	EXPECT_EQ(status, 4);
	// The blank line between the two messages is left out of the diagnostic.
	EXPECT_EQ(std::string(diagnostic), "opening " + fDocument + "\nno application for it");
}

TEST_F(DocumentOpenerTest, WhatTheApplicationPrintsLaterHoldsNoMemory)
{
	// The application it starts goes on printing a megabyte on the standard error it inherited.
	const fs::path started = fRoot / "printed";
	const fs::path pid = fRoot / "application.pid";
	// The subshell ends in exec, so the sleep keeps the process id that $! gave. The marker file
	// is touched only after the whole megabyte has been written.
	WriteOpener("echo 'no application for it' >&2\n"
	            "(head -c 1000000 /dev/zero | tr '\\0' x >&2; touch '" +
	            started.string() +
	            "'; exec sleep 30) &\n"
	            "echo $! > '" +
	            pid.string() + "'\nexit 4");
	ASSERT_EQ(DocumentOpener::Open(fDocument.c_str(), BMessenger(fLooper), kFailed), B_OK);
	std::vector<BMessage> failures = Failures(1);
	ASSERT_EQ(failures.size(), 1u);
	const char* diagnostic = nullptr;
	ASSERT_EQ(failures[0].FindString("diagnostic", &diagnostic), B_OK);
	// Searching backwards from position 0 makes this a prefix test. Some of the x characters may
	// already follow, since the subshell prints while the opener exits.
	EXPECT_EQ(std::string(diagnostic).rfind("no application for it", 0), 0u) << diagnostic;

	ASSERT_TRUE(wait_until([&] { return fs::exists(started); }));
	pid_t application = 0;
	std::ifstream(pid) >> application;
	ASSERT_GT(application, 0);
	struct stat errors = {};
	// Following the link in /proc reaches whatever the application has open as standard error. A
	// file that collected the output would show about 1000000 bytes here.
	ASSERT_EQ(stat(("/proc/" + std::to_string(application) + "/fd/2").c_str(), &errors), 0);
	EXPECT_LE(errors.st_size, 4096) << "what the application printed is kept in memory";
	kill(application, SIGTERM);
}

TEST_F(DocumentOpenerTest, WhatCannotStartIsSaidAtOnce)
{
	EXPECT_EQ(DocumentOpener::Open("relative.txt", BMessenger(fLooper), kFailed), B_BAD_VALUE);
	EXPECT_EQ(DocumentOpener::Open((fRoot / "gone.txt").c_str(), BMessenger(fLooper), kFailed),
	          B_ENTRY_NOT_FOUND);
	// The folder does not exist, so no opener can be found, while the document itself does.
	// TearDown restores PATH.
	setenv("PATH", (fRoot / "nothing here").c_str(), 1);
	EXPECT_EQ(DocumentOpener::Open(fDocument.c_str(), BMessenger(fLooper), kFailed),
	          B_LAUNCH_FAILED_APP_NOT_FOUND);
}

TEST_F(DocumentOpenerTest, TheDiagnosticIsTheFirstThreeLinesWorthShowing)
{
	struct Row {
		const char* name;
		std::string output;
		std::string expected;
	};
	const std::string longLine(300, 'x');
	// The accented letter takes two bytes, the 200th and 201st. A cut at 200 bytes would split it,
	// so the text must end after the 199 letters before it.
	const std::string accents = std::string(199, 'a') + "\xc3\xa9" + "tail";
	// In the second row the blank lines vanish and "one \r" loses its trailing blank and carriage
	// return, but the tab in front of "two" stays because only line ends are trimmed.
	const Row rows[] = {
	    {"nothing", "", ""},
	    {"blank lines and trailing blanks", "\n  \none \r\n\n\ttwo\t\n", "one\n\ttwo"},
	    {"at most three lines", "1\n2\n3\n4\n", "1\n2\n3"},
	    {"a long line is cut", longLine + "\n", std::string(200, 'x') + "..."},
	    {"never inside a character", accents, std::string(199, 'a') + "..."},
	};
	for (const Row& row : rows) {
		SCOPED_TRACE(row.name);
		EXPECT_EQ(
		    std::string(DocumentOpener::Diagnostic(row.output.data(), row.output.size()).String()),
		    row.expected);
	}
}
