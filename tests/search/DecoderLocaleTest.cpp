// The locale that the decoder gives grep: the C locale for plain ASCII, a UTF-8 one otherwise,
// with the rest of the environment as it was. A shell stands in for grep and checks.

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Runs the decoder on a file holding `text`, with a shell in grep's place that runs `script`;
// the decoder's exit status (grep's, here the script's), or -1.
int decode_with(const std::string& text, const char* script)
{
	const char* base = getenv("TMPDIR");
	std::string path =
	    std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/decoder-locale-XXXXXX";
	int fd = mkstemp(path.data());
	if (fd < 0)
		return -1;
	bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
	close(fd);
	std::vector<char*> argv = {const_cast<char*>(DECODER_PROGRAM),
	                           const_cast<char*>("0"),
	                           const_cast<char*>("text"),
	                           const_cast<char*>("chosen"),
	                           const_cast<char*>("/bin/sh"),
	                           const_cast<char*>("-c"),
	                           const_cast<char*>(script),
	                           path.data(),
	                           nullptr};
	pid_t pid = -1;
	int waitStatus = 0;
	int code = -1;
	if (written && posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 &&
	    waitpid(pid, &waitStatus, 0) == pid && WIFEXITED(waitStatus))
		code = WEXITSTATUS(waitStatus);
	unlink(path.c_str());
	return code;
}

TEST(DecoderLocaleTest, GrepGetsTheLocaleOfTheTextAndTheRestOfTheEnvironment)
{
	setenv("LC_ALL", "C.UTF-8", 1);
	setenv("RUMMIXFINDER_PROBE", "kept", 1);
	struct Row {
		const char* name;
		const char* text;
		const char* script;
	} rows[] = {
	    {"plain ASCII: the C locale replaces the user's", "needle\n", "test \"$LC_ALL\" = C"},
	    {"the rest of the environment stays with the C locale", "needle\n",
	     "test \"$RUMMIXFINDER_PROBE\" = kept"},
	    {"LC_ALL appears once", "needle\n", "test \"$(env | grep -c '^LC_ALL=')\" = 1"},
	    {"other characters: a UTF-8 locale", "n\xc3\xa4hnadel\n",
	     "case \"$LC_ALL\" in *UTF-8) exit 0 ;; esac; exit 1"},
	    {"LC_ALL appears once with a UTF-8 locale", "n\xc3\xa4hnadel\n",
	     "test \"$(env | grep -c '^LC_ALL=')\" = 1"},
	};
	for (const Row& row : rows) {
		SCOPED_TRACE(row.name);
		EXPECT_EQ(decode_with(row.text, row.script), 0);
	}
	unsetenv("LC_ALL");
	unsetenv("RUMMIXFINDER_PROBE");
}

} // namespace
