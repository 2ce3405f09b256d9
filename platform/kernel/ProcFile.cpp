/*
 * Reads a process's /proc file in pieces until its end, and on top of that splits the stat file
 * into its blank-separated fields.
 */
#include "platform/kernel/ProcFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>

#include "platform/support/Errors.h"

status_t read_proc_file(pid_t pid, const char* name, std::string* contents)
{
	contents->clear();
	const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
	// read(2) and not a stream: a stream's buffer throws when a read fails with ESRCH.
	int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return B_FROM_POSIX_ERROR(errno);
	char buffer[4096];
	ssize_t got;
	while ((got = read(fd, buffer, sizeof(buffer))) > 0)
		contents->append(buffer, size_t(got));
	// Taken before close, which may overwrite errno; zero means the loop stopped at the end of the
	// file.
	const int error = got < 0 ? errno : 0;
	close(fd);
	if (error != 0) {
		contents->clear();
		return B_FROM_POSIX_ERROR(error);
	}
	return B_OK;
}

status_t read_proc_stat(pid_t pid, std::vector<std::string>* fields)
{
	fields->clear();
	std::string text;
	status_t status = read_proc_file(pid, "stat", &text);
	if (status != B_OK)
		return status;
	// The last parenthesis ends the command name, whatever it holds: "7 (a) b) S 1" gives the
	// fields S and 1.
	size_t close = text.rfind(')');
	if (close == std::string::npos)
		return B_BAD_DATA;
	std::istringstream in(text.substr(close + 1));
	for (std::string field; in >> field;)
		fields->push_back(field);
	return B_OK;
}
