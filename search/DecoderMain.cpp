// rummixfinder-decode-full: the full decoder of the search's per-file command. It decodes one
// file into UTF-8 text with the program's converters and runs grep on that text:
//
//   rummixfinder-decode-full ENCODING text|binary found|chosen GREP [ARGUMENT...] FILE
//
// The command line runs the front, rummixfinder-decode (DecoderFront.cpp), with these words: it
// takes the common file itself and hands every other one here. What either does is the same;
// what follows is all of it. Its diagnostics say "rummixfinder-decode", the command's name.
//
// ENCODING is the search encoding's number (0 for UTF-8). With "text" the file is searched as
// text whatever bytes it holds; with "binary" a file with a NUL byte is binary, and grep only
// tells whether it matches. "found" is a file the walk met in a folder: only a regular file is
// searched, whatever has taken its place since the walk looked at it (a pipe or a device would
// make grep wait or read without end); "chosen" is one the user named, searched whatever it is.
// GREP and its ARGUMENTs are run as given, reading the text on its standard input; its output
// and diagnostics go where ours go.
//
// A file that fits in memory is read and decoded whole, and grep then runs in our place on the
// decoded text, held in a memory file: what grep reads is exactly what was checked, whatever
// happens to the file meanwhile. A larger one is fed to grep through a pipe as it is read.
// grep runs in the C locale when the text and its arguments are plain ASCII (its case folding
// is then the same, and it loads no locale), else in a UTF-8 one.
//
// The exit status is grep's (0 lines found, 1 none, 2 trouble), or:
//   3  the file could not be read or decoded, or is not one to search;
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
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/kernel/ProcessLauncher.h"
#include "search/DecoderLocaleWord.h"
#include "search/DecoderStatus.h"
#include "search/FileDecoder.h"

extern char** environ;

namespace {

constexpr size_t kBlockSize = 64 * 1024;
// Files up to this size are read and decoded whole before grep starts.
constexpr size_t kWholeFileLimit = 1024 * 1024;

void complain(const char* path, const char* reason)
{
	fprintf(stderr, "rummixfinder-decode: %s: %s\n", path, reason);
}

void complain(const char* path, int error)
{
	complain(path, strerror(error));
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

// Writes all of `text`; false once the reader has stopped reading (grep has seen enough).
bool write_all(int fd, const char* at, size_t left)
{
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

bool write_all(int fd, const std::string& text)
{
	return write_all(fd, text.data(), text.size());
}

bool is_ascii(const char* text, size_t length)
{
	for (size_t i = 0; i < length; i++) {
		if (static_cast<unsigned char>(text[i]) >= 0x80)
			return false;
	}
	return true;
}

// Opens the file to search. One the walk found is opened without waiting (a pipe put in its
// place has no writer) and must be a regular file; one the user chose is opened as asked.
// -1 when it cannot be searched, with the reason on standard error.
int open_file(const char* path, bool chosen)
{
	int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY;
	if (!chosen)
		flags |= O_NONBLOCK;
	int file = open(path, flags);
	if (file < 0) {
		complain(path, errno);
		return -1;
	}
	struct stat st;
	if (fstat(file, &st) != 0) {
		complain(path, errno);
		close(file);
		return -1;
	}
	if (!chosen && !S_ISREG(st.st_mode)) {
		complain(path, "not a regular file");
		close(file);
		return -1;
	}
	return file;
}

// The environment for grep: ours with LC_ALL=C in the C locale; else ours when its character
// type is UTF-8 already, or ours with LC_ALL=C.UTF-8 (which knows the case of every character),
// so that grep reads the text as characters.
std::vector<char*> grep_environment(bool cLocale)
{
	static char cLocaleEntry[] = "LC_ALL=C";
	static char utf8LocaleEntry[] = "LC_ALL=C.UTF-8";
	bool keepLocale = false;
	if (!cLocale) {
		const char* codeset = setlocale(LC_CTYPE, "") != nullptr ? nl_langinfo(CODESET) : "";
		keepLocale = strcmp(codeset, "UTF-8") == 0;
	}
	std::vector<char*> envp;
	const size_t wordLength = strlen(kUtf8CharacterLocaleVariable);
	for (char** entry = environ; entry != nullptr && *entry != nullptr; entry++) {
		if (!keepLocale && strncmp(*entry, "LC_ALL=", 7) == 0)
			continue;
		// The program's word on its locale is for the front alone.
		if (strncmp(*entry, kUtf8CharacterLocaleVariable, wordLength) == 0 &&
		    (*entry)[wordLength] == '=')
			continue;
		envp.push_back(*entry);
	}
	if (!keepLocale)
		envp.push_back(cLocale ? cLocaleEntry : utf8LocaleEntry);
	envp.push_back(nullptr);
	return envp;
}

std::vector<char*> grep_arguments(std::vector<char*> argv, bool quiet)
{
	if (quiet)
		argv.insert(argv.begin() + 1, const_cast<char*>("-q"));
	argv.push_back(nullptr);
	return argv;
}

// Starts grep with its standard input on `input`. -1 when it cannot be started.
pid_t start_grep(const std::vector<char*>& grepArgv, bool quiet, bool cLocale, int input)
{
	std::vector<char*> argv = grep_arguments(grepArgv, quiet);
	// In our group, which is the search's: the search's Cancel ends grep with us. We ignore
	// SIGPIPE for ourselves; grep gets the default back, as every launched program does.
	std::vector<char*> envp = grep_environment(cLocale);
	ProcessLauncher::Options options;
	options.environment = envp.data();
	options.standardInput = input;
	options.endWithCaller = true;
	pid_t pid = -1;
	status_t status = ProcessLauncher::Start(argv[0], argv.data(), options, &pid);
	if (status != B_OK) {
		complain(argv[0], B_TO_POSIX_ERROR(status));
		return -1;
	}
	return pid;
}

// Ends with the process that runs us. Run by the program in the shell's place, we keep the
// parent-death signal that the program's launch set; forked by the shell of a raw command line,
// we set it ourselves (a shell that had gone before that would have left us to init).
void end_with_parent()
{
	int signal = 0;
	if (prctl(PR_GET_PDEATHSIG, &signal) == 0 && signal != 0)
		return;
	(void)prctl(PR_SET_PDEATHSIG, SIGKILL);
	if (getppid() == 1)
		_exit(kDecoderGrepTrouble);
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

// A memory file holding `text`, read from its start; -1 when none can be made.
int memory_file(const std::string& text)
{
	int file = memfd_create("rummixfinder-text", MFD_CLOEXEC);
	if (file < 0)
		return -1;
	if (!write_all(file, text) || lseek(file, 0, SEEK_SET) != 0) {
		close(file);
		return -1;
	}
	return file;
}

// Runs grep in our place on `text`: returns only when it cannot, with kDecoderGrepTrouble once
// grep itself cannot be executed, or -1 when grep may still be run another way.
int exec_grep_on(const std::string& text, const std::vector<char*>& grepArgv, bool cLocale)
{
	int file = memory_file(text);
	if (file < 0)
		return -1;
	if (dup2(file, STDIN_FILENO) < 0) {
		close(file);
		return -1;
	}
	close(file);
	std::vector<char*> argv = grep_arguments(grepArgv, false);
	std::vector<char*> envp = grep_environment(cLocale);
	signal(SIGPIPE, SIG_DFL);
	execve(argv[0], argv.data(), envp.data());
	complain(argv[0], errno);
	return kDecoderGrepTrouble;
}

// Reads the start of the file, up to the whole of it when it fits in kWholeFileLimit; *atEnd
// tells whether it was all read. False on a read error.
bool read_start(int file, const char* path, std::string* raw, bool* atEnd)
{
	*atEnd = false;
	while (raw->size() < kWholeFileLimit) {
		size_t had = raw->size();
		raw->resize(had + kBlockSize);
		ssize_t got = read_block(file, raw->data() + had, kBlockSize);
		if (got < 0) {
			complain(path, errno);
			return false;
		}
		raw->resize(had + size_t(got));
		if (got == 0) {
			*atEnd = true;
			break;
		}
	}
	return true;
}

// Feeds `text`, then the rest of the file decoded, to grep through a pipe, and waits for it.
// The exit status of the command.
int feed_grep(int file, const char* path, FileDecoder* decoder, std::string text, bool atEnd,
              const std::vector<char*>& grepArgv, bool quiet, bool cLocale, bool binaryMode)
{
	int pipeEnds[2];
	if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
		complain("pipe", errno);
		return kDecoderGrepTrouble;
	}
	pid_t grep = start_grep(grepArgv, quiet, cLocale, pipeEnds[0]);
	close(pipeEnds[0]);
	if (grep < 0) {
		close(pipeEnds[1]);
		return kDecoderGrepTrouble;
	}

	bool reading = write_all(pipeEnds[1], text);
	bool readFailed = false;
	std::vector<char> block(kBlockSize);
	while (reading && !atEnd) {
		ssize_t got = read_block(file, block.data(), block.size());
		if (got < 0) {
			readFailed = true;
			complain(path, errno);
			break;
		}
		text.clear();
		if (got == 0) {
			decoder->Finish(&text);
			atEnd = true;
		} else {
			decoder->Decode(block.data(), size_t(got), &text);
		}
		reading = write_all(pipeEnds[1], text);
	}
	close(pipeEnds[1]); // grep may have seen enough already

	int status = wait_for(grep);
	if (readFailed || decoder->Failed())
		return kDecoderUnreadable;
	if (status < 0 || !WIFEXITED(status))
		return kDecoderGrepTrouble;
	int grepStatus = WEXITSTATUS(status);
	if (grepStatus == 0 && binaryMode && decoder->SawNul())
		return kDecoderBinaryMatch;
	return grepStatus;
}

} // namespace

int main(int argc, char** argv)
{
	if (argc < 6) {
		fprintf(stderr, "usage: rummixfinder-decode ENCODING text|binary found|chosen GREP "
		                "[ARGUMENT...] FILE\n");
		return kDecoderGrepTrouble;
	}
	char* end = nullptr;
	unsigned long encoding = strtoul(argv[1], &end, 10);
	bool binaryMode = strcmp(argv[2], "binary") == 0;
	bool chosen = strcmp(argv[3], "chosen") == 0;
	if (end == argv[1] || *end != '\0' || (!binaryMode && strcmp(argv[2], "text") != 0) ||
	    (!chosen && strcmp(argv[3], "found") != 0)) {
		fprintf(stderr, "rummixfinder-decode: bad arguments\n");
		return kDecoderGrepTrouble;
	}
	const char* path = argv[argc - 1];
	std::vector<char*> grepArgv(argv + 4, argv + argc - 1);

	end_with_parent();
	// grep may stop reading before the end (a binary file that matches): that is no error.
	signal(SIGPIPE, SIG_IGN);

	int file = open_file(path, chosen);
	if (file < 0)
		return kDecoderUnreadable;
	std::string raw;
	bool atEnd = false;
	if (!read_start(file, path, &raw, &atEnd))
		return kDecoderUnreadable;

	FileDecoder decoder(static_cast<uint32>(encoding));
	std::string text;
	text.reserve(3 * raw.size() + 16);
	decoder.Decode(raw.data(), raw.size(), &text);
	if (atEnd)
		decoder.Finish(&text);
	if (decoder.Failed())
		return kDecoderUnreadable;

	bool cLocale = atEnd && is_ascii(text.data(), text.size());
	for (size_t i = 1; cLocale && i < grepArgv.size(); i++)
		cLocale = is_ascii(grepArgv[i], strlen(grepArgv[i]));
	// A NUL byte marks a binary file, as it does for grep and file(1): grep then only tells
	// whether it matches.
	bool binary = binaryMode && decoder.SawNul();
	if (atEnd && !binary) {
		close(file);
		int status = exec_grep_on(text, grepArgv, cLocale);
		if (status >= 0)
			return status;
	}
	return feed_grep(file, path, &decoder, std::move(text), atEnd, grepArgv, binary, cLocale,
	                 binaryMode);
}
