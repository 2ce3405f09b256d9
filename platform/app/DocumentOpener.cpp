#include "platform/app/DocumentOpener.h"

#include <cerrno>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/app/RosterLauncher.h"
#include "platform/kernel/ProcessLauncher.h"
#include "platform/support/Utf8Characters.h"

namespace {

constexpr size_t kMaxOutput = 4096;
constexpr int kMaxLines = 3;
constexpr size_t kMaxLineBytes = 200;

struct watch_request {
	pid_t pid;
	int errors;
	BString path;
	BMessenger target;
	uint32 what;
};

void* watch(void* data)
{
	watch_request* request = static_cast<watch_request*>(data);
	int status = 0;
	pid_t ended;
	do
		ended = waitpid(request->pid, &status, 0);
	while (ended < 0 && errno == EINTR);

	const bool failed = ended == request->pid && !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
	if (failed) {
		char output[kMaxOutput];
		// The file is as long as it may grow; the shared offset says how much was written.
		const off_t written = lseek(request->errors, 0, SEEK_CUR);
		const size_t wanted = written > 0 ? std::min(size_t(written), sizeof(output)) : 0;
		ssize_t length = pread(request->errors, output, wanted, 0);
		BMessage message(request->what);
		(void)message.AddString("path", request->path.String());
		(void)message.AddString("opener", DocumentOpener::kOpener);
		(void)message.AddInt32("status",
		                       WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status));
		(void)message.AddString(
		    "diagnostic",
		    DocumentOpener::Diagnostic(output, length > 0 ? size_t(length) : 0).String());
		// A target that has gone meanwhile gets nothing, which is all there is to do.
		(void)request->target.SendMessage(&message);
	}
	close(request->errors);
	delete request;
	return nullptr;
}

// The opener's standard error: a memory file that the application it starts inherits too and may
// write to for as long as it runs. It cannot grow past what the diagnostic reads, so an editor
// that prints for hours holds no memory for it (its writes past the end fail, as on a full disk).
int open_error_file()
{
	const int errors = memfd_create("opener-errors", MFD_CLOEXEC | MFD_ALLOW_SEALING);
	if (errors < 0)
		return -1;
	if (ftruncate(errors, off_t(kMaxOutput)) != 0 ||
	    fcntl(errors, F_ADD_SEALS, F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) != 0) {
		const int error = errno;
		close(errors);
		errno = error;
		return -1;
	}
	return errors;
}

} // namespace

status_t DocumentOpener::Open(const char* path, const BMessenger& target, uint32 what)
{
	if (path == nullptr || path[0] != '/')
		return B_BAD_VALUE;
	if (access(path, F_OK) != 0)
		return B_ENTRY_NOT_FOUND;
	const std::string opener = RosterLauncher::FindInPath(kOpener);
	if (opener.empty())
		return B_LAUNCH_FAILED_APP_NOT_FOUND;
	const int errors = open_error_file();
	if (errors < 0)
		return B_FROM_POSIX_ERROR(errno);

	std::string name = kOpener;
	std::string document = path;
	char* argv[] = {name.data(), document.data(), nullptr};
	ProcessLauncher::Options options;
	options.group = ProcessLauncher::Group::kSession;
	options.standardInput = ProcessLauncher::kNullInput;
	options.standardError = errors;
	pid_t pid = -1;
	status_t status = ProcessLauncher::Start(opener.c_str(), argv, options, &pid);
	if (status != B_OK) {
		close(errors);
		return status == B_ENTRY_NOT_FOUND || status == B_PERMISSION_DENIED
		           ? B_LAUNCH_FAILED_APP_NOT_FOUND
		           : B_LAUNCH_FAILED;
	}

	auto* request = new watch_request{pid, errors, BString(path), target, what};
	pthread_attr_t attr;
	pthread_t thread;
	bool started = pthread_attr_init(&attr) == 0;
	if (started) {
		pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
		pthread_attr_setstacksize(&attr, 64 * 1024);
		started = pthread_create(&thread, &attr, watch, request) == 0;
		pthread_attr_destroy(&attr);
	}
	if (!started) {
		// Without a thread to wait for it, the opener is left to run; its end goes unseen and
		// it stays a zombie until the program ends.
		close(errors);
		delete request;
	}
	return B_OK;
}

BString DocumentOpener::Diagnostic(const char* output, size_t length)
{
	BString text;
	int lines = 0;
	size_t start = 0;
	while (start < length && lines < kMaxLines) {
		size_t end = start;
		while (end < length && output[end] != '\n')
			end++;
		std::string line(output + start, end - start);
		while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t'))
			line.pop_back();
		if (!line.empty()) {
			if (line.size() > kMaxLineBytes) {
				// Cut at a character's start, not inside a UTF-8 sequence.
				const size_t cut = utf8_boundary_before(line.data(), line.size(), kMaxLineBytes);
				line = line.substr(0, cut) + "...";
			}
			if (lines > 0)
				text << "\n";
			text << line.c_str();
			lines++;
		}
		start = end + 1;
	}
	return text;
}
