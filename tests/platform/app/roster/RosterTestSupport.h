#pragma once

// Shared by the roster tests: a private HOME and XDG folders per test, real helper processes
// started and reaped, and their event logs.

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/support/SupportDefs.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"

class RosterFixture : public ::testing::Test {
protected:
	void SetUp() override;
	void TearDown() override;

	// Starts program with args in folder cwd (default: the test folder); the log is LogPath().
	// Its standard output goes to outputPath when given.
	pid_t Start(const std::string& program, const std::vector<std::string>& args = {},
	            const std::string& cwd = "", const std::vector<std::string>& environment = {},
	            const std::string& outputPath = "");
	// The exit code of pid, or -1 when it did not end within timeout.
	int WaitExit(pid_t pid, std::chrono::milliseconds timeout = kWaitBound);
	// Lines of the helpers' log.
	std::vector<std::string> Log() const;
	// Waits until some log line contains text; false on timeout.
	bool WaitForLog(const std::string& text, std::chrono::milliseconds timeout = kWaitBound) const;
	// Lines that contain text.
	std::vector<std::string> LogLinesWith(const std::string& text) const;
	// Lines of pid's events that begin with event. A line is "<pid> <event>", and a pid is
	// matched whole: after the pids wrap, 1234 is also the end of an earlier 31234.
	std::vector<std::string> EventLines(pid_t pid, const std::string& event) const;
	// Waits until pid has logged event; false on timeout.
	bool WaitForEvent(pid_t pid, const std::string& event,
	                  std::chrono::milliseconds timeout = kWaitBound) const;
	void WriteFile(const std::string& path, const std::string& content) const;
	// Lines of the log for which wanted is true.
	std::vector<std::string>
	LinesWhere(const std::function<bool(const std::string&)>& wanted) const;

	std::string LogPath() const { return fRoot + "/log"; }

	TempFolder fFolder;
	std::string fRoot;
	std::vector<pid_t> fChildren;
};
