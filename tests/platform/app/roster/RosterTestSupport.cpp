/*
 * Gives each roster test a private set of folders, starts programs in it and reads back what they
 * logged. SetUp points the home, XDG and log variables of the test process itself at a temporary
 * root, so programs launched later inherit them. Start records each child it forks, and TearDown
 * uses that list, then the roster's registrations, to stop what is still running before the folder
 * goes. The log helpers read the file afresh on each call, which lets the waiting methods poll
 * them until a line appears or time runs out.
 */
#include "RosterTestSupport.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/app/RosterRegistry.h"
#include "platform/kernel/OS.h"

extern char** environ;

void RosterFixture::SetUp()
{
	ASSERT_TRUE(fFolder.Make("rmx-roster-test")) << fFolder.Error();
	fRoot = fFolder.Path();
	// "/none", named by XDG_DATA_DIRS below, is not created here, so a search there finds nothing.
	for (const char* folder : {"/home", "/runtime", "/data", "/config", "/work"})
		ASSERT_EQ(mkdir((fRoot + folder).c_str(), 0700), 0);
	setenv("HOME", (fRoot + "/home").c_str(), 1);
	setenv("XDG_RUNTIME_DIR", (fRoot + "/runtime").c_str(), 1);
	setenv("XDG_DATA_HOME", (fRoot + "/data").c_str(), 1);
	setenv("XDG_CONFIG_HOME", (fRoot + "/config").c_str(), 1);
	// Only our own desktop entries: none of the system's.
	setenv("XDG_DATA_DIRS", (fRoot + "/none").c_str(), 1);
	setenv("TEST_APP_LOG", LogPath().c_str(), 1);
	// A mode inherited from the caller's shell would otherwise reach every application started by
	// the test.
	unsetenv("TEST_APP_MODE");
}

void RosterFixture::TearDown()
{
	for (pid_t pid : fChildren) {
		// Zero means the child is still running. One that has exited is reaped by this very call,
		// and one already reaped by WaitExit gives -1, so its old pid is not signalled.
		if (waitpid(pid, nullptr, WNOHANG) == 0) {
			kill(pid, SIGKILL);
			waitpid(pid, nullptr, 0);
		}
	}
	// Applications started through the roster are nobody's children; the ones this test
	// started are those registered in its private runtime folder.
	for (const roster_record& record : RosterRegistry::RunningApps()) {
		// The test process may itself be registered as an application, and must not kill itself.
		if (record.team != getpid())
			kill(record.team, SIGKILL);
	}
	// Comes last because the loop above needs the registrations stored under this folder.
	fFolder.Remove();
}

pid_t RosterFixture::Start(const std::string& program, const std::vector<std::string>& args,
                           const std::string& cwd, const std::vector<std::string>& environment,
                           const std::string& outputPath)
{
	// All strings and pointer arrays are prepared before fork, leaving the child only plain system
	// calls; another thread could have held the allocator's lock at the fork. The pointers refer
	// into argv and env, so neither may change once they are collected.
	std::vector<std::string> argv{program};
	argv.insert(argv.end(), args.begin(), args.end());
	std::vector<char*> pointers;
	for (std::string& argument : argv)
		pointers.push_back(argument.data());
	pointers.push_back(nullptr);
	std::vector<std::string> env;
	for (char** variable = environ; *variable != nullptr; variable++)
		env.push_back(*variable);
	env.insert(env.end(), environment.begin(), environment.end());
	std::vector<char*> envp;
	for (std::string& variable : env)
		envp.push_back(variable.data());
	envp.push_back(nullptr);
	std::string folder = cwd.empty() ? fRoot + "/work" : cwd;

	pid_t pid = fork();
	if (pid == 0) {
		if (chdir(folder.c_str()) != 0)
			_exit(126);
		if (!outputPath.empty()) {
			int fd = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
			if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0)
				_exit(126);
			close(fd);
		}
		execve(program.c_str(), pointers.data(), envp.data());
		// Reached only if execve fails. 127 marks that case and 126 a failed setup; _exit avoids
		// running the parent's exit handlers or flushing its buffered output a second time.
		_exit(127);
	}
	// A failed fork returns -1, which must stay out of the list: kill(-1) would signal every
	// process it may.
	if (pid > 0)
		fChildren.push_back(pid);
	return pid;
}

// Returns the exit code, or 128 plus the signal number, so SIGKILL (9) gives 137; -1 means a
// timeout or a failed wait. Success reaps the child, so a second call for the same pid gives -1.
int RosterFixture::WaitExit(pid_t pid, std::chrono::milliseconds timeout)
{
	int status = 0;
	pid_t done = 0;
	wait_until(
	    [&] {
		    done = waitpid(pid, &status, WNOHANG);
		    // Also true for -1, so a pid that cannot be waited for ends the polling at once.
		    return done != 0;
	    },
	    timeout);
	if (done != pid)
		return -1;
	return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A log that does not exist yet gives an empty list, so polling may begin before the first event.
std::vector<std::string> RosterFixture::Log() const
{
	std::vector<std::string> lines;
	std::ifstream in(LogPath());
	std::string line;
	while (std::getline(in, line))
		lines.push_back(line);
	return lines;
}

std::vector<std::string>
RosterFixture::LinesWhere(const std::function<bool(const std::string&)>& wanted) const
{
	std::vector<std::string> lines = Log();
	lines.erase(std::remove_if(lines.begin(), lines.end(),
	                           [&](const std::string& line) { return !wanted(line); }),
	            lines.end());
	return lines;
}

std::vector<std::string> RosterFixture::LogLinesWith(const std::string& text) const
{
	return LinesWhere(
	    [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

std::vector<std::string> RosterFixture::EventLines(pid_t pid, const std::string& event) const
{
	// The match is anchored at the line's start, so pid 12 does not pick up "112 ready". The event
	// is a prefix too: "note" also matches "note launching".
	const std::string prefix = std::to_string(pid) + " " + event;
	return LinesWhere([&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
}

bool RosterFixture::WaitForEvent(pid_t pid, const std::string& event,
                                 std::chrono::milliseconds timeout) const
{
	return wait_until([&] { return !EventLines(pid, event).empty(); }, timeout);
}

// Matches lines from any process, including those written before the call.
bool RosterFixture::WaitForLog(const std::string& text, std::chrono::milliseconds timeout) const
{
	return wait_until([&] { return !LogLinesWith(text).empty(); }, timeout);
}

void RosterFixture::WriteFile(const std::string& path, const std::string& content) const
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out << content;
}
