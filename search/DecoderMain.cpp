// rummixfinder-decode: the front of the search's per-file command. It decodes one file into
// UTF-8 text with the program's converters and runs grep on that text, in a UTF-8 locale:
//
//   rummixfinder-decode ENCODING text|binary GREP [ARGUMENT...] FILE
//
// ENCODING is the search encoding's number (0 for UTF-8). With "text" the file is searched as
// text whatever bytes it holds; with "binary" a file with a NUL byte is binary, and grep only
// tells whether it matches. GREP and its ARGUMENTs are run as given, reading the text on its
// standard input; its output and diagnostics go where ours go.
//
// The exit status is grep's (0 lines found, 1 none, 2 trouble), or:
//   3  the file could not be read or decoded;
//   4  a binary file in which grep found a line.

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/kernel/ProcessLauncher.h"
#include "search/DecoderStatus.h"
#include "search/FileDecoder.h"

extern char** environ;

namespace {

constexpr size_t kBlockSize = 64 * 1024;

void complain(const char* path, int error)
{
	fprintf(stderr, "rummixfinder-decode: %s: %s\n", path, strerror(error));
}

// Reads up to `size` bytes; 0 at the end of the file, -1 with errno on an error.
ssize_t read_block(int fd, char* buffer, size_t size)
{
	for (;;) {
		ssize_t got = read(fd, buffer, size);
		if (got >= 0 || errno != EINTR)
			return got;
	}
}

// Writes all of `text` to grep; false once grep has stopped reading (it has seen enough).
bool write_all(int fd, const std::string& text)
{
	const char* at = text.data();
	size_t left = text.size();
	while (left > 0) {
		ssize_t put = write(fd, at, left);
		if (put < 0 && errno == EINTR)
			continue;
		if (put <= 0)
			return false;
		at += put;
		left -= size_t(put);
	}
	return true;
}

// The environment for grep: ours when its character type is UTF-8 already, else ours with a
// UTF-8 locale for LC_ALL (C.UTF-8, which knows the case of every character), so that grep
// reads the text as characters.
std::vector<char*> utf8_environment()
{
	std::vector<char*> envp;
	const char* codeset = setlocale(LC_CTYPE, "") != nullptr ? nl_langinfo(CODESET) : "";
	bool utf8 = strcmp(codeset, "UTF-8") == 0;
	static char utf8Locale[] = "LC_ALL=C.UTF-8";
	for (char** entry = environ; entry != nullptr && *entry != nullptr; entry++) {
		if (!utf8 && strncmp(*entry, "LC_ALL=", 7) == 0)
			continue;
		envp.push_back(*entry);
	}
	if (!utf8)
		envp.push_back(utf8Locale);
	envp.push_back(nullptr);
	return envp;
}

// Starts grep with its standard input on `input`. -1 when it cannot be started.
pid_t start_grep(std::vector<char*> argv, bool quiet, int input)
{
	if (quiet)
		argv.insert(argv.begin() + 1, const_cast<char*>("-q"));
	argv.push_back(nullptr);

	// In our group, which is the search's: the search's Cancel ends grep with us. We ignore
	// SIGPIPE for ourselves; grep gets the default back, as every launched program does.
	std::vector<char*> envp = utf8_environment();
	ProcessLauncher::Options options;
	options.environment = envp.data();
	options.standardInput = input;
	pid_t pid = -1;
	status_t status = ProcessLauncher::Start(argv[0], argv.data(), options, &pid);
	if (status != B_OK) {
		complain(argv[0], B_TO_POSIX_ERROR(status));
		return -1;
	}
	return pid;
}

int wait_for(pid_t pid)
{
	int status = 0;
	while (waitpid(pid, &status, 0) < 0) {
		if (errno != EINTR)
			return -1;
	}
	return status;
}

} // namespace

int main(int argc, char** argv)
{
	if (argc < 5) {
		fprintf(stderr,
		        "usage: rummixfinder-decode ENCODING text|binary GREP [ARGUMENT...] FILE\n");
		return kDecoderGrepTrouble;
	}
	char* end = nullptr;
	unsigned long encoding = strtoul(argv[1], &end, 10);
	bool binaryMode = strcmp(argv[2], "binary") == 0;
	if (end == argv[1] || *end != '\0' || (!binaryMode && strcmp(argv[2], "text") != 0)) {
		fprintf(stderr, "rummixfinder-decode: bad arguments\n");
		return kDecoderGrepTrouble;
	}
	const char* path = argv[argc - 1];
	std::vector<char*> grepArgv(argv + 3, argv + argc - 1);

	// grep may stop reading before the end (a binary file that matches): that is no error.
	signal(SIGPIPE, SIG_IGN);

	int file = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
	if (file < 0) {
		complain(path, errno);
		return kDecoderUnreadable;
	}
	std::vector<char> block(kBlockSize);
	ssize_t got = read_block(file, block.data(), block.size());
	if (got < 0) {
		complain(path, errno);
		return kDecoderUnreadable;
	}
	// A NUL near the start marks a binary file, as it does for grep and file(1): grep then
	// only tells whether it matches.
	bool binary = binaryMode && memchr(block.data(), 0, size_t(got)) != nullptr;

	int pipeEnds[2];
	if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
		complain("pipe", errno);
		return kDecoderGrepTrouble;
	}
	pid_t grep = start_grep(grepArgv, binary, pipeEnds[0]);
	close(pipeEnds[0]);
	if (grep < 0) {
		close(pipeEnds[1]);
		return kDecoderGrepTrouble;
	}

	FileDecoder decoder(static_cast<uint32>(encoding));
	std::string text;
	text.reserve(3 * kBlockSize + 16);
	bool reading = true;
	bool readFailed = false;
	while (got > 0 && reading) {
		text.clear();
		decoder.Decode(block.data(), size_t(got), &text);
		reading = write_all(pipeEnds[1], text);
		if (reading)
			got = read_block(file, block.data(), block.size());
		if (got < 0) {
			readFailed = true;
			complain(path, errno);
		}
	}
	if (reading && !readFailed) {
		text.clear();
		decoder.Finish(&text);
		(void)write_all(pipeEnds[1], text); // grep may have seen enough already
	}
	close(pipeEnds[1]);
	close(file);

	int status = wait_for(grep);
	if (readFailed || decoder.Failed())
		return kDecoderUnreadable;
	if (status < 0 || !WIFEXITED(status))
		return kDecoderGrepTrouble;
	int grepStatus = WEXITSTATUS(status);
	if (grepStatus == 0 && binaryMode && decoder.SawNul())
		return kDecoderBinaryMatch;
	return grepStatus;
}
