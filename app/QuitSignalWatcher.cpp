#include "app/QuitSignalWatcher.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

#include "platform/app/AppDefs.h"

namespace {

// The pipe's write end, for the handler; -1 while no watcher runs. A lock-free atomic, so that
// the handler may read it.
std::atomic<int> sSignalPipe{-1};
static_assert(std::atomic<int>::is_always_lock_free);

// The byte that tells the watcher's thread to end; a signal writes its own number instead.
constexpr char kStopByte = 0;

extern "C" void on_quit_signal(int signal)
{
	int savedErrno = errno;
	int fd = sSignalPipe.load(std::memory_order_relaxed);
	if (fd >= 0) {
		char byte = char(signal);
		// The pipe does not block: with bytes already waiting, one more changes nothing.
		(void)!write(fd, &byte, 1);
	}
	errno = savedErrno;
}

} // namespace

QuitSignalWatcher::QuitSignalWatcher() : fReadFd(-1), fWriteFd(-1), fPrevious{}, fRunning(false)
{
}

QuitSignalWatcher::~QuitSignalWatcher()
{
	Stop();
}

status_t QuitSignalWatcher::Start(const BMessenger& target)
{
	if (fRunning || sSignalPipe.load() >= 0)
		return B_NOT_ALLOWED;
	int fds[2];
	if (pipe2(fds, O_CLOEXEC) != 0)
		return B_FROM_POSIX_ERROR(errno);
	fReadFd = fds[0];
	fWriteFd = fds[1];
	(void)fcntl(fWriteFd, F_SETFL, fcntl(fWriteFd, F_GETFL) | O_NONBLOCK);
	sSignalPipe.store(fWriteFd);
	fThread = std::thread(&QuitSignalWatcher::Watch, this, target);

	struct sigaction action = {};
	action.sa_handler = on_quit_signal;
	sigemptyset(&action.sa_mask);
	action.sa_flags = SA_RESTART;
	for (size_t i = 0; i < std::size(kSignals); i++)
		(void)sigaction(kSignals[i], &action, &fPrevious[i]);
	fRunning = true;
	return B_OK;
}

void QuitSignalWatcher::Stop()
{
	if (!fRunning)
		return;
	fRunning = false;
	for (size_t i = 0; i < std::size(kSignals); i++)
		(void)sigaction(kSignals[i], &fPrevious[i], nullptr);
	sSignalPipe.store(-1);
	// Blocking for this one write: the stop byte must arrive even behind a full pipe.
	(void)fcntl(fWriteFd, F_SETFL, fcntl(fWriteFd, F_GETFL) & ~O_NONBLOCK);
	char stop = kStopByte;
	while (write(fWriteFd, &stop, 1) < 0 && errno == EINTR) {
	}
	fThread.join();
	close(fReadFd);
	close(fWriteFd);
	fReadFd = fWriteFd = -1;
}

void QuitSignalWatcher::Watch(BMessenger target)
{
	for (;;) {
		char byte = kStopByte;
		ssize_t count = read(fReadFd, &byte, 1);
		if (count < 0 && errno == EINTR)
			continue;
		if (count <= 0 || byte == kStopByte)
			return;
		// A second signal while the windows are being asked changes nothing: the application
		// is on its way out already.
		(void)target.SendMessage(B_QUIT_REQUESTED);
	}
}
