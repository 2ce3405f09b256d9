/*
 * Starts programs through a double fork and hands over an optional first message in a memory file.
 * Start prepares the arguments, the environment and the memory file, forks, and learns over a
 * close-on-exec pipe whether execve worked; exec_child is the last step in the new process. On the
 * other side TakeLaunchMessage, called in the started program, finds the descriptor through the
 * environment variable and unflattens the message. FindInPath is separate and resolves a program
 * name to a path that Start accepts.
 */
#include "platform/app/RosterLauncher.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// TakeLaunchMessage checks the file size against this before it allocates a buffer of that size.
constexpr off_t kMaxLaunchMessage = 16 * 1024 * 1024;

// The regular-file test is needed because a folder with search permission also passes X_OK.
bool is_executable(const std::string& path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Goes on after short reads and interrupted calls. A result below size means end of file or an
// error; Start uses this to tell "no errno was sent" from "an errno was sent".
ssize_t read_fully(int fd, void* buffer, size_t size)
{
	size_t done = 0;
	while (done < size) {
		ssize_t count = read(fd, static_cast<char*>(buffer) + done, size - done);
		if (count < 0 && errno == EINTR)
			continue;
		if (count <= 0)
			break;
		done += size_t(count);
	}
	return ssize_t(done);
}

// Only async-signal-safe calls from here on: the caller may have many threads.
[[noreturn]] void exec_child(const char* path, char* const* argv, char* const* envp, int messageFd,
                             int reportFd)
{
	// The signal mask survives fork and execve, so it is emptied here; otherwise the program would
	// start with the signals blocked that the calling thread had blocked.
	sigset_t all;
	sigemptyset(&all);
	sigprocmask(SIG_SETMASK, &all, nullptr);
	// The descriptor is close-on-exec in the caller, so programs started by other threads
	// meanwhile do not inherit it. The flag is cleared only in this process, where the number
	// still equals the one in the environment.
	if (messageFd >= 0) {
		int flags = fcntl(messageFd, F_GETFD);
		fcntl(messageFd, F_SETFD, flags & ~FD_CLOEXEC);
	}
	execve(path, argv, envp);
	// Reached only when execve failed. _exit skips the exit handlers and stdio buffers copied from
	// the caller, which must not run or be flushed twice.
	int error = errno;
	(void)!write(reportFd, &error, sizeof(error));
	_exit(127);
}

} // namespace

// A name with a slash is checked as it stands and never looked up in $PATH. The result is empty
// when nothing executable is found.
std::string RosterLauncher::FindInPath(const char* program)
{
	if (program == nullptr || program[0] == '\0')
		return std::string();
	if (strchr(program, '/') != nullptr)
		return is_executable(program) ? std::string(program) : std::string();
	const char* path = getenv("PATH");
	std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
	size_t start = 0;
	while (start <= folders.size()) {
		size_t end = folders.find(':', start);
		if (end == std::string::npos)
			end = folders.size();
		std::string folder = folders.substr(start, end - start);
		// An empty or relative entry would make the result depend on our folder: skip it.
		if (!folder.empty() && folder[0] == '/') {
			std::string candidate = folder + "/" + program;
			if (is_executable(candidate))
				return candidate;
		}
		start = end + 1;
	}
	return std::string();
}

status_t RosterLauncher::Start(const std::string& path, const std::vector<std::string>& argv,
                               const BMessage* initialMessage, team_id* team)
{
	if (!is_executable(path))
		return B_LAUNCH_FAILED_APP_NOT_FOUND;

	int messageFd = -1;
	std::vector<std::string> environment;
	if (initialMessage != nullptr) {
		ssize_t size = initialMessage->FlattenedSize();
		if (size < 0)
			return status_t(size);
		std::vector<char> data(static_cast<size_t>(size));
		status_t status = initialMessage->Flatten(data.data(), size);
		if (status != B_OK)
			return status;
		messageFd = memfd_create("launch-message", MFD_CLOEXEC);
		if (messageFd < 0)
			return B_FROM_POSIX_ERROR(errno);
		if (write(messageFd, data.data(), data.size()) != ssize_t(data.size())) {
			close(messageFd);
			return B_IO_ERROR;
		}
		environment.push_back(std::string(kMessageVariable) + "=" + std::to_string(messageFd));
	}
	// Everything the children need is prepared before fork.
	size_t prefixLength = strlen(kMessageVariable) + 1;
	// A variable of this name inherited from our own start is dropped, or a program started
	// without a message would look for a descriptor that is not its own. The test for '=' keeps
	// variables whose names merely begin the same way.
	for (char** variable = environ; *variable != nullptr; variable++) {
		if (strncmp(*variable, kMessageVariable, prefixLength - 1) == 0 &&
		    (*variable)[prefixLength - 1] == '=')
			continue;
		environment.push_back(*variable);
	}
	// The pointers refer into the strings of environment, and those of args into arguments, so
	// neither vector may change between here and execve.
	std::vector<char*> envp;
	for (std::string& variable : environment)
		envp.push_back(variable.data());
	envp.push_back(nullptr);
	std::vector<std::string> arguments = argv;
	if (arguments.empty())
		arguments.push_back(path);
	std::vector<char*> args;
	for (std::string& argument : arguments)
		args.push_back(argument.data());
	args.push_back(nullptr);

	int report[2];
	// Close-on-exec carries the good news: a successful execve closes the grandchild's write end,
	// and the parent reads end of file where an errno would otherwise be.
	if (pipe2(report, O_CLOEXEC) != 0) {
		if (messageFd >= 0)
			close(messageFd);
		return B_FROM_POSIX_ERROR(errno);
	}
	pid_t child = fork();
	if (child < 0) {
		status_t status = B_FROM_POSIX_ERROR(errno);
		close(report[0]);
		close(report[1]);
		if (messageFd >= 0)
			close(messageFd);
		return status;
	}
	if (child == 0) {
		// The middle process moves to a session of its own, forks once more and exits at once, so
		// the program is not left as a child the caller has to reap.
		close(report[0]);
		setsid();
		pid_t grandchild = fork();
		if (grandchild == 0)
			exec_child(path.c_str(), args.data(), envp.data(), messageFd, report[1]);
		// The pid first, then (from the grandchild) an errno if execve fails.
		(void)!write(report[1], &grandchild, sizeof(grandchild));
		_exit(grandchild < 0 ? 1 : 0);
	}
	// The parent's own write end has to go first, or the second read below would never meet end of
	// file after a successful start.
	close(report[1]);
	if (messageFd >= 0)
		close(messageFd);
	int childStatus = 0;
	while (waitpid(child, &childStatus, 0) < 0 && errno == EINTR) {
	}
	pid_t grandchild = -1;
	int error = 0;
	ssize_t got = read_fully(report[0], &grandchild, sizeof(grandchild));
	// A pid with nothing after it means success. If the second fork failed, the pid is -1, error
	// stays 0 and the result is B_LAUNCH_FAILED.
	bool started = got == ssize_t(sizeof(grandchild)) && grandchild > 0;
	if (started && read_fully(report[0], &error, sizeof(error)) == ssize_t(sizeof(error)))
		started = false;
	close(report[0]);
	if (!started)
		return error == ENOENT || error == EACCES ? B_LAUNCH_FAILED_APP_NOT_FOUND : B_LAUNCH_FAILED;
	if (team != nullptr)
		*team = grandchild;
	return B_OK;
}

status_t RosterLauncher::TakeLaunchMessage(BMessage* message)
{
	const char* value = getenv(kMessageVariable);
	if (value == nullptr)
		return B_NAME_NOT_FOUND;
	char* end = nullptr;
	long fd = strtol(value, &end, 10);
	// Removed before the checks, so even a bad value is seen once only: a second call returns
	// B_NAME_NOT_FOUND, and later children do not inherit it.
	unsetenv(kMessageVariable);
	if (end == value || *end != '\0' || fd < 0 || fd > 65535)
		return B_BAD_DATA;
	int descriptor = int(fd);
	// Only the memory file a launcher made is taken; any other descriptor is left alone.
	char link[64];
	std::string proc = "/proc/self/fd/" + std::to_string(descriptor);
	ssize_t linkLength = readlink(proc.c_str(), link, sizeof(link) - 1);
	if (linkLength <= 0 || strncmp(link, "/memfd:", 7) != 0)
		return B_BAD_DATA;
	// exec_child had to clear this flag to get the descriptor across execve; it is set again so
	// that programs started from here do not inherit it.
	fcntl(descriptor, F_SETFD, FD_CLOEXEC);
	struct stat st;
	status_t status = B_BAD_DATA;
	if (fstat(descriptor, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
	    st.st_size <= kMaxLaunchMessage) {
		std::vector<char> data(size_t(st.st_size));
		// Reads from offset 0 explicitly, because the file offset is shared with the launcher's
		// descriptor and its write left it at the end.
		if (pread(descriptor, data.data(), data.size(), 0) == ssize_t(data.size()))
			status = message->Unflatten(data.data(), ssize_t(data.size()));
	}
	close(descriptor);
	return status;
}
