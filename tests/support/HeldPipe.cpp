#include "HeldPipe.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

HeldPipe::~HeldPipe()
{
	if (fWriter < 0 && !fPath.empty()) {
		// A reader waiting to open the pipe opens it now and reads its end.
		fWriter = open(fPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
	}
	CloseWriter();
}

bool HeldPipe::Make(const std::string& path)
{
	if (mkfifo(path.c_str(), 0600) != 0) {
		fError = path + ": " + strerror(errno);
		return false;
	}
	fPath = path;
	return true;
}

bool HeldPipe::WaitReached(std::chrono::milliseconds timeout)
{
	if (fWriter >= 0)
		return true;
	// Opening the writing end without waiting succeeds only once a reader has it open. The
	// writer stays open, so that the reader waits for data rather than seeing the end.
	return wait_until(
	    [&] {
		    fWriter = open(fPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
		    return fWriter >= 0;
	    },
	    timeout);
}

bool HeldPipe::Release(const std::string& content, std::chrono::milliseconds timeout)
{
	if (!WaitReached(timeout)) {
		fError = fPath + ": the search never reached the pipe";
		return false;
	}
	bool written = true;
	if (!content.empty()) {
		// Back to blocking writes: the reader takes the content at its own pace.
		(void)fcntl(fWriter, F_SETFL, fcntl(fWriter, F_GETFL) & ~O_NONBLOCK);
		written = write(fWriter, content.data(), content.size()) == ssize_t(content.size());
		if (!written)
			fError = fPath + ": " + strerror(errno);
	}
	CloseWriter();
	return written;
}

void HeldPipe::CloseWriter()
{
	if (fWriter >= 0)
		close(fWriter);
	fWriter = -1;
}
