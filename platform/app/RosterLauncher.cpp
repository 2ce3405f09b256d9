#include "platform/app/RosterLauncher.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/kernel/ProcessLauncher.h"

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

// Flattens the message into an anonymous memory file, close-on-exec; *fd gets its descriptor.
status_t write_launch_message(const BMessage& message, int* fd)
{
	ssize_t size = message.FlattenedSize();
	if (size < 0)
		return status_t(size);
	std::vector<char> data(static_cast<size_t>(size));
	status_t status = message.Flatten(data.data(), size);
	if (status != B_OK)
		return status;
	int file = memfd_create("launch-message", MFD_CLOEXEC);
	if (file < 0)
		return B_FROM_POSIX_ERROR(errno);
	if (write(file, data.data(), data.size()) != ssize_t(data.size())) {
		close(file);
		return B_IO_ERROR;
	}
	*fd = file;
	return B_OK;
}

// Our environment without the launch message variable, appended to *environment.
void append_own_environment(std::vector<std::string>* environment)
{
	const size_t nameLength = strlen(RosterLauncher::kMessageVariable);
	for (char** variable = environ; *variable != nullptr; variable++) {
		if (strncmp(*variable, RosterLauncher::kMessageVariable, nameLength) == 0 &&
		    (*variable)[nameLength] == '=')
			continue;
		environment->push_back(*variable);
	}
}

// The strings' characters as a nullptr-terminated vector, as exec takes them.
std::vector<char*> pointers_to(std::vector<std::string>& strings)
{
	std::vector<char*> pointers;
	for (std::string& string : strings)
		pointers.push_back(string.data());
	pointers.push_back(nullptr);
	return pointers;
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
		status_t status = write_launch_message(*initialMessage, &messageFd);
		if (status != B_OK)
			return status;
		environment.push_back(std::string(kMessageVariable) + "=" + std::to_string(messageFd));
	}
	append_own_environment(&environment);
	std::vector<char*> envp = pointers_to(environment);
	std::vector<std::string> arguments = argv;
	if (arguments.empty())
		arguments.push_back(path);
	std::vector<char*> args = pointers_to(arguments);

	// Detached: a session of its own, and nobody's child to wait for. Its standard input and
	// the descriptors we opened without close-on-exec are its as they are ours. As the leader of
	// its session it would take a terminal it opened without O_NOCTTY as its own; the desktop
	// programs started here open none (a terminal emulator's shell has a session of its own).
	ProcessLauncher::Options options;
	options.group = ProcessLauncher::Group::kSession;
	options.environment = envp.data();
	options.passOn = messageFd;
	options.reapWhenDone = true;
	pid_t pid = -1;
	status_t status = ProcessLauncher::Start(path.c_str(), args.data(), options, &pid);
	if (messageFd >= 0)
		close(messageFd);
	if (status == B_ENTRY_NOT_FOUND || status == B_PERMISSION_DENIED)
		return B_LAUNCH_FAILED_APP_NOT_FOUND;
	if (status != B_OK)
		return B_LAUNCH_FAILED;
	if (team != nullptr)
		*team = pid;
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
