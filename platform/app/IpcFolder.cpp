/*
 * Finds a folder that only this user can enter, first under XDG_RUNTIME_DIR, then under the temp
 * folder. Get builds each candidate path and MakeSafe creates and checks it; only failure of the
 * last candidate is reported.
 */
#include "platform/app/IpcFolder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/support/Errors.h"

namespace {

const char* kFolderName = "rummixfinder-roster";

// Without the folder every start runs as an instance of its own; the user hears why, once.
void report_unsafe(const std::string& path, status_t status)
{
	static std::once_flag reported;
	std::call_once(reported, [&] {
		fprintf(stderr,
		        "%s: %s is not a private folder of this user (%s), so this instance runs alone: "
		        "a further start opens another instance instead of a window in this one\n",
		        program_invocation_short_name, path.c_str(), strerror_status(status));
	});
}

} // namespace

status_t IpcFolder::MakeSafe(const std::string& path)
{
	// An existing folder is no error here, but it must still pass the checks below.
	if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
		return B_FROM_POSIX_ERROR(errno);
	// lstat, not stat: a link planted in a shared folder must not redirect us.
	struct stat st;
	if (lstat(path.c_str(), &st) != 0)
		return B_FROM_POSIX_ERROR(errno);
	// Any group or other bit refuses the folder: 0750 & 077 leaves 050, while 0700 leaves 0. The
	// mode is not repaired.
	if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0)
		return B_PERMISSION_DENIED;
	return B_OK;
}

status_t IpcFolder::Get(std::string* path)
{
	const char* runtime = getenv("XDG_RUNTIME_DIR");
	if (runtime != nullptr && runtime[0] == '/') {
		std::string candidate = std::string(runtime) + "/" + kFolderName;
		if (MakeSafe(candidate) == B_OK) {
			*path = candidate;
			return B_OK;
		}
	}
	const char* temp = getenv("TMPDIR");
	if (temp == nullptr || temp[0] != '/')
		temp = "/tmp";
	// The temp folder may be shared between users, so the user id keeps their names apart.
	std::string candidate = std::string(temp) + "/" + kFolderName + "-" + std::to_string(geteuid());
	status_t status = MakeSafe(candidate);
	if (status != B_OK) {
		report_unsafe(candidate, status);
		return status;
	}
	*path = candidate;
	return B_OK;
}
