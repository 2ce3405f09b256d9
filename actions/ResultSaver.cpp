#include "actions/ResultSaver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "actions/ResultSnapshot.h"
#include "model/MessageCodes.h"
#include "platform/app/Message.h"

namespace {

// The permissions a new file gets from the process's umask, read without changing it (umask(2)
// would change it for every thread for a moment).
mode_t new_file_mode()
{
	mode_t mask = 022;
	if (FILE* status = fopen("/proc/self/status", "re")) {
		char line[256];
		while (fgets(line, sizeof(line), status) != nullptr) {
			unsigned int value;
			if (sscanf(line, "Umask: %o", &value) == 1) {
				mask = mode_t(value);
				break;
			}
		}
		fclose(status);
	}
	return 0666 & ~mask;
}

// The file a save replaces: a link is followed, so that the file it names is replaced and the
// link stays.
std::string save_target(const char* path)
{
	struct stat info;
	char resolved[PATH_MAX];
	if (lstat(path, &info) == 0 && S_ISLNK(info.st_mode) && realpath(path, resolved) != nullptr)
		return resolved;
	return path;
}

std::string folder_of(const std::string& path)
{
	const size_t slash = path.rfind('/');
	if (slash == std::string::npos)
		return ".";
	return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path)
{
	const size_t slash = path.rfind('/');
	return slash == std::string::npos ? path : path.substr(slash + 1);
}

status_t fail(BString* error, int errorNumber)
{
	if (error != nullptr)
		*error = strerror(errorNumber);
	return B_FROM_POSIX_ERROR(errorNumber);
}

} // namespace

ResultSaver::ResultSaver(std::unique_ptr<ResultSnapshot> snapshot, const char* path,
                         ResultWriter::Format format, BMessenger target)
    : fSnapshot(std::move(snapshot)), fPath(path), fFormat(format), fTarget(target)
{
}

ResultSaver::~ResultSaver()
{
	Cancel();
}

status_t ResultSaver::Start()
{
	thread_id thread = spawn_thread(ThreadEntry, "SaveResultsThread", B_NORMAL_PRIORITY, this);
	if (thread < 0)
		return thread;
	fThread = thread;
	return resume_thread(fThread);
}

void ResultSaver::Cancel()
{
	fCancel = true;
	if (fThread < 0)
		return;
	status_t result;
	(void)wait_for_thread(fThread, &result); // the thread body always returns B_OK
	fThread = -1;
}

status_t ResultSaver::ThreadEntry(void* data)
{
	static_cast<ResultSaver*>(data)->Run();
	return B_OK;
}

void ResultSaver::Run()
{
	const int64 total = int64(fSnapshot->CountRows());
	BMessenger target = fTarget;
	auto progress = [&](size_t rows) {
		BMessage message(MSG_SAVE_PROGRESS);
		message.AddInt64("rows", int64(rows));
		message.AddInt64("total", total);
		// A window that has gone has no use for it.
		(void)target.SendMessage(&message);
	};
	BString error;
	status_t status = Save(*fSnapshot, fPath.String(), fFormat, &error, progress, &fCancel);

	BMessage finished(MSG_SAVE_FINISHED);
	finished.AddInt32("status", status);
	finished.AddString("path", fPath.String());
	finished.AddInt64("rows", int64(fSnapshot->CountLines()));
	if (status != B_OK)
		finished.AddString("error", error.String());
	// The last thing the thread does with the saver: the window may delete it from here on.
	(void)target.SendMessage(&finished);
}

status_t ResultSaver::Save(const ResultSnapshot& snapshot, const char* path,
                           ResultWriter::Format format, BString* error,
                           const std::function<void(size_t)>& progress,
                           const std::atomic<bool>* cancel)
{
	if (path == nullptr || path[0] == '\0')
		return fail(error, ENOENT);
	const std::string target = save_target(path);
	const std::string folder = folder_of(target);

	// The old file's permissions stay with the new one.
	struct stat old;
	const bool replaces = stat(target.c_str(), &old) == 0;
	if (replaces && S_ISDIR(old.st_mode))
		return fail(error, EISDIR);
	const mode_t mode = replaces ? (old.st_mode & 07777) : new_file_mode();

	std::string temporary = folder + "/." + name_of(target) + "-XXXXXX";
	int fd = mkostemp(temporary.data(), O_CLOEXEC);
	if (fd < 0)
		return fail(error, errno);

	status_t status = ResultWriter(snapshot, format).WriteTo(fd, progress, cancel);
	int errorNumber = status == B_OK ? 0 : B_TO_POSIX_ERROR(status);
	if (errorNumber == 0 && fchmod(fd, mode) != 0)
		errorNumber = errno;
	if (errorNumber == 0 && fsync(fd) != 0)
		errorNumber = errno;
	// A file system that writes late reports a failure at the close.
	if (close(fd) != 0 && errorNumber == 0)
		errorNumber = errno;
	if (errorNumber == 0 && rename(temporary.c_str(), target.c_str()) != 0)
		errorNumber = errno;
	if (errorNumber != 0) {
		(void)unlink(temporary.c_str()); // what is left of it must not stay beside the file
		return fail(error, errorNumber);
	}

	// The rename itself is on the disk once the folder is.
	int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (folderFd >= 0) {
		(void)fsync(folderFd); // the file is in place already; this only hurries the disk
		close(folderFd);
	}
	return B_OK;
}
