// rummixfinder-decode: the front of the search's per-file command, with the arguments of the
// full decoder (see DecoderMain.cpp):
//
//   rummixfinder-decode ENCODING text|binary found|chosen GREP [ARGUMENT...] FILE
//
// It starts once for every searched file, and in a program of the C library most of a start
// goes into the library's own (the processor's features asked one by one, the dynamic loader,
// the pages it touches), more than the work of a small file. So on x86-64, outside the
// sanitizer builds, the front is a program of its own that calls only the kernel.
//
// It takes the common file itself: one searched as UTF-8, a regular file (or one chosen by
// hand) of at most 1 MiB that is valid UTF-8 with no NUL byte, whose text is therefore its
// bytes, searched in the C locale when the text and grep's words are ASCII, else in a UTF-8
// locale that the environment names (the user's, when the program that runs the command says
// it is UTF-8: see DecoderEnvironment.h; else C.UTF-8 for the C locale). It copies the bytes
// into a memory file and executes grep in its own place, reading that copy, exactly as the full
// decoder would: the same words, the same environment, the same standard input. Every other
// file, and every trouble (an error to tell, a Japanese encoding, a locale to look up), it hands
// to rummixfinder-decode-full beside it, with the same arguments: that one opens and reads the
// file anew and does everything.

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include "platform/textencoding/Utf8Sequence.h"
#include "search/DecoderLocaleWord.h"
#include "search/DecoderStatus.h"

#if !RUMMIXFINDER_DECODER_FREESTANDING
#include <unistd.h>
#endif

namespace {

// As the full decoder: files up to this size are read whole before grep starts.
constexpr size_t kWholeFileLimit = 1024 * 1024;
// The most environment entries passed on; a larger environment goes to the full decoder.
constexpr size_t kMostVariables = 4096;
constexpr size_t kLongestPath = 4096;
const char kFullDecoderName[] = "rummixfinder-decode-full";

// The file's bytes, with room for one more to see that a file is too long.
char sBuffer[kWholeFileLimit + 1];
char* sEnvironment[kMostVariables + 2];
char sFullDecoder[kLongestPath + sizeof(kFullDecoderName)];

// A system call; the result, or minus the error number.
#if RUMMIXFINDER_DECODER_FREESTANDING
long kernel_call(long number, long a = 0, long b = 0, long c = 0, long d = 0)
{
	register long r10 asm("r10") = d;
	long result;
	asm volatile("syscall"
	             : "=a"(result)
	             : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10)
	             : "rcx", "r11", "memory");
	return result;
}
#else
long kernel_call(long number, long a = 0, long b = 0, long c = 0, long d = 0)
{
	long result = syscall(number, a, b, c, d);
	return result < 0 ? -errno : result;
}
#endif

template <typename Pointer>
long word(Pointer pointer)
{
	return reinterpret_cast<long>(pointer);
}

[[noreturn]] void end_with(int status)
{
	for (;;)
		kernel_call(SYS_exit_group, status);
}

size_t length_of(const char* text)
{
	size_t length = 0;
	while (text[length] != '\0')
		length++;
	return length;
}

bool starts_with(const char* text, const char* start)
{
	for (; *start != '\0'; text++, start++) {
		if (*text != *start)
			return false;
	}
	return true;
}

bool same(const char* a, const char* b)
{
	return starts_with(a, b) && a[length_of(b)] == '\0';
}

bool is_ascii(const char* text, size_t length)
{
	for (size_t i = 0; i < length; i++) {
		if (static_cast<unsigned char>(text[i]) >= 0x80)
			return false;
	}
	return true;
}

// Whether the text is what the full decoder would make of it: valid UTF-8 without NUL bytes.
bool is_its_own_text(const char* text, size_t length)
{
	const uint8* bytes = reinterpret_cast<const uint8*>(text);
	size_t at = 0;
	while (at < length) {
		if (bytes[at] == 0)
			return false;
		if (bytes[at] < 0x80) {
			at++;
			continue;
		}
		int sequence = utf8_sequence_length(bytes + at, length - at);
		if (sequence <= 0)
			return false;
		at += size_t(sequence);
	}
	return true;
}

void write_text(int fd, const char* text)
{
	(void)kernel_call(SYS_write, fd, word(text), long(length_of(text)));
}

// The full decoder beside this program, with the same arguments and environment.
[[noreturn]] void hand_over(char** argv, char** envp)
{
	long length = kernel_call(SYS_readlinkat, AT_FDCWD, word("/proc/self/exe"), word(sFullDecoder),
	                          long(kLongestPath));
	if (length <= 0 || size_t(length) >= kLongestPath) {
		// Found as we were started instead.
		length = long(length_of(argv[0]));
		if (size_t(length) >= kLongestPath)
			length = 0;
		for (long i = 0; i < length; i++)
			sFullDecoder[i] = argv[0][i];
	}
	long folder = length;
	while (folder > 0 && sFullDecoder[folder - 1] != '/')
		folder--;
	for (size_t i = 0; i < sizeof(kFullDecoderName); i++)
		sFullDecoder[size_t(folder) + i] = kFullDecoderName[i];
	(void)kernel_call(SYS_execve, word(sFullDecoder), word(argv), word(envp));
	write_text(2, "rummixfinder-decode: cannot run ");
	write_text(2, sFullDecoder);
	write_text(2, "\n");
	end_with(kDecoderGrepTrouble);
}

// Ends with the process that runs us, as the full decoder does (which keeps what is set here).
void end_with_parent()
{
	int signal = 0;
	if (kernel_call(SYS_prctl, PR_GET_PDEATHSIG, word(&signal)) == 0 && signal != 0)
		return;
	(void)kernel_call(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL);
	if (kernel_call(SYS_getppid) == 1)
		end_with(kDecoderGrepTrouble);
}

// Reads the whole file into sBuffer: its length, or -1 when it cannot, is no regular file, or is
// as long as the limit (the full decoder reads no further either, and streams such a file).
long read_whole(const char* path, bool chosen)
{
	// Looked at before it is opened: opening a pipe or a device the user chose could take
	// bytes the full decoder then never sees, or wait for a writer that has gone.
	struct stat st;
	long probe = kernel_call(SYS_openat, AT_FDCWD, word(path), O_PATH | O_CLOEXEC);
	if (probe < 0)
		return -1;
	bool regular = kernel_call(SYS_fstat, probe, word(&st)) == 0 && S_ISREG(st.st_mode);
	(void)kernel_call(SYS_close, probe);
	if (!regular)
		return -1;
	long flags = O_RDONLY | O_CLOEXEC | O_NOCTTY;
	if (!chosen)
		flags |= O_NONBLOCK;
	long file = kernel_call(SYS_openat, AT_FDCWD, word(path), flags);
	if (file < 0)
		return -1;
	long got = 0;
	bool fits = kernel_call(SYS_fstat, file, word(&st)) == 0 && S_ISREG(st.st_mode);
	while (fits) {
		long read = kernel_call(SYS_read, file, word(sBuffer + got), long(sizeof(sBuffer)) - got);
		if (read == -EINTR)
			continue;
		if (read < 0 || (read > 0 && size_t(got + read) >= kWholeFileLimit))
			fits = false;
		else if (read == 0)
			break;
		got += read;
	}
	(void)kernel_call(SYS_close, file);
	return fits ? got : -1;
}

// A memory file holding the text, read from its start; -1 when none can be made.
long memory_file(const char* text, long length)
{
	long file = kernel_call(SYS_memfd_create, word("rummixfinder-text"), MFD_CLOEXEC);
	if (file < 0)
		return -1;
	long written = 0;
	while (written < length) {
		long put = kernel_call(SYS_write, file, word(text + written), length - written);
		if (put == -EINTR)
			continue;
		if (put <= 0) {
			(void)kernel_call(SYS_close, file);
			return -1;
		}
		written += put;
	}
	if (kernel_call(SYS_lseek, file, 0, SEEK_SET) != 0) {
		(void)kernel_call(SYS_close, file);
		return -1;
	}
	return file;
}

// The value that the C library's locale of character types would be taken from, as
// setlocale(LC_CTYPE, "") reads the environment; "" for none.
const char* character_locale(char** envp)
{
	// The first entry of a name is the one that counts, as for getenv.
	const char* found[3] = {nullptr, nullptr, nullptr};
	const char* names[3] = {"LC_ALL=", "LC_CTYPE=", "LANG="};
	for (char** entry = envp; *entry != nullptr; entry++) {
		for (int i = 0; i < 3; i++) {
			if (found[i] == nullptr && starts_with(*entry, names[i]))
				found[i] = *entry + length_of(names[i]);
		}
	}
	for (const char* value : found) {
		if (value != nullptr && value[0] != '\0')
			return value;
	}
	return "";
}

// Whether the entry is the program's word on its UTF-8 locale: it is not passed on to grep.
bool is_locale_word(const char* entry)
{
	return starts_with(entry, kUtf8CharacterLocaleVariable) &&
	       entry[sizeof(kUtf8CharacterLocaleVariable) - 1] == '=';
}

// Whether the program that runs us found the character type of `locale` UTF-8.
bool program_says_utf8(char** envp, const char* locale)
{
	for (char** entry = envp; *entry != nullptr; entry++) {
		if (is_locale_word(*entry))
			return same(*entry + sizeof(kUtf8CharacterLocaleVariable), locale);
	}
	return false;
}

// The environment for grep, as the full decoder makes it: ours with LC_ALL=C for ASCII; else
// ours when its locale is UTF-8 (as the program says), or ours with LC_ALL=C.UTF-8 when it is
// the C one (which is not UTF-8). False when the locale's files would tell (the full decoder
// looks them up).
bool make_grep_environment(char** envp, bool ascii)
{
	static char cLocaleEntry[] = "LC_ALL=C";
	static char utf8LocaleEntry[] = "LC_ALL=C.UTF-8";
	bool keepLocale = false;
	if (!ascii) {
		const char* locale = character_locale(envp);
		if (locale[0] != '\0' && !same(locale, "C") && !same(locale, "POSIX")) {
			if (!program_says_utf8(envp, locale))
				return false;
			keepLocale = true;
		}
	}
	size_t count = 0;
	for (char** entry = envp; *entry != nullptr; entry++) {
		if (is_locale_word(*entry) || (!keepLocale && starts_with(*entry, "LC_ALL=")))
			continue;
		if (count == kMostVariables)
			return false;
		sEnvironment[count++] = *entry;
	}
	if (!keepLocale)
		sEnvironment[count++] = ascii ? cLocaleEntry : utf8LocaleEntry;
	sEnvironment[count] = nullptr;
	return true;
}

// The decoder's run; returns only to hand the file over to the full decoder.
void decode(int argc, char** argv, char** envp)
{
	if (argc < 6 || !same(argv[1], "0") || (!same(argv[2], "binary") && !same(argv[2], "text")) ||
	    (!same(argv[3], "found") && !same(argv[3], "chosen")))
		return;
	bool chosen = same(argv[3], "chosen");
	end_with_parent();

	long length = read_whole(argv[argc - 1], chosen);
	if (length < 0 || !is_its_own_text(sBuffer, size_t(length)))
		return;
	// grep's words are argv[4] to argv[argc - 2]; its own name says nothing of the locale.
	bool ascii = is_ascii(sBuffer, size_t(length));
	for (int i = 5; ascii && i < argc - 1; i++)
		ascii = is_ascii(argv[i], length_of(argv[i]));
	if (!make_grep_environment(envp, ascii))
		return;

	long file = memory_file(sBuffer, length);
	if (file < 0)
		return;
	if (file == 0) {
		(void)kernel_call(SYS_fcntl, 0, F_SETFD, 0);
	} else {
		long moved = kernel_call(SYS_dup3, file, 0, 0);
		(void)kernel_call(SYS_close, file);
		if (moved != 0)
			return;
	}
	// grep gets the default action of SIGPIPE, as every program the search starts.
	struct {
		long handler;
		unsigned long flags;
		long restorer;
		unsigned long mask;
	} byDefault = {word(SIG_DFL), 0, 0, 0};
	(void)kernel_call(SYS_rt_sigaction, SIGPIPE, word(&byDefault), 0, 8);
	// The file's path goes; grep reads the copy.
	char* fileArgument = argv[argc - 1];
	argv[argc - 1] = nullptr;
	(void)kernel_call(SYS_execve, word(argv[4]), word(argv + 4), word(sEnvironment));
	// The full decoder tells why grep cannot be run.
	argv[argc - 1] = fileArgument;
}

} // namespace

#if RUMMIXFINDER_DECODER_FREESTANDING

// What the compiler may call for copies and clearing, without a C library to provide them.
extern "C" {
void* memcpy(void* to, const void* from, size_t count)
{
	char* out = static_cast<char*>(to);
	const char* in = static_cast<const char*>(from);
	while (count-- > 0)
		*out++ = *in++;
	return to;
}

void* memmove(void* to, const void* from, size_t count)
{
	char* out = static_cast<char*>(to);
	const char* in = static_cast<const char*>(from);
	if (out < in)
		return memcpy(to, from, count);
	while (count-- > 0)
		out[count] = in[count];
	return to;
}

void* memset(void* to, int value, size_t count)
{
	char* out = static_cast<char*>(to);
	while (count-- > 0)
		*out++ = char(value);
	return to;
}

int memcmp(const void* a, const void* b, size_t count)
{
	const unsigned char* left = static_cast<const unsigned char*>(a);
	const unsigned char* right = static_cast<const unsigned char*>(b);
	for (size_t i = 0; i < count; i++) {
		if (left[i] != right[i])
			return left[i] < right[i] ? -1 : 1;
	}
	return 0;
}

// The kernel starts us here with the argument count, the arguments and the environment on the
// stack.
[[noreturn]] void decoder_start(long* stack)
{
	int argc = int(stack[0]);
	char** argv = reinterpret_cast<char**>(stack + 1);
	char** envp = argv + argc + 1;
	decode(argc, argv, envp);
	hand_over(argv, envp);
}
}

asm(R"(
	.text
	.global _start
	.type _start, @function
_start:
	xor %ebp, %ebp
	mov %rsp, %rdi
	and $-16, %rsp
	call decoder_start
	hlt
)");

#else

int main(int argc, char** argv, char** envp)
{
	decode(argc, argv, envp);
	hand_over(argv, envp);
}

#endif
