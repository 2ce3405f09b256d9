#include "search/GrepCommand.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/app/Message.h"
#include "platform/kernel/ProcessLauncher.h"
#include "platform/support/Utf8Characters.h"
#include "platform/textencoding/UTF8.h"
#include "search/DecoderStatus.h"
#include "search/ResultBudget.h"
#include "search/SearchPaths.h"
#include "search/ShellEscape.h"
#include "search/Utf8Strdup.h"

namespace {

// grep's output is read back in pieces of at most this many bytes with the terminator.
constexpr int kReadBufferSize = 1024;

// The one line row of a binary file that matches.
const char kBinaryFileMatches[] = "Binary file matches";

struct Freed {
	void operator()(char* text) const { free(text); }
};

size_t count_substitutes(const char* text)
{
	size_t count = 0;
	for (const char* at = text; *at != '\0'; at++)
		count += *at == 0x1A;
	return count;
}

// The decoder beside an installed program, else the one of the build it came from.
std::string find_decoder()
{
	char self[PATH_MAX];
	ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
	if (length > 0) {
		self[length] = '\0';
		std::string installed = self;
		installed.erase(installed.rfind('/') + 1);
		installed += RUMMIXFINDER_DECODER_FROM_BINDIR;
		if (access(installed.c_str(), X_OK) == 0)
			return installed;
	}
	return RUMMIXFINDER_DECODER_BUILD_PATH;
}

// `text` between double quotes for the shell.
std::string quoted(const std::string& text)
{
	return "\"" + shell_escape(text) + "\"";
}

// Counts grep's lines without listing any: a run whose budget is spent adds only the number,
// as "omitted". False when there was no output.
bool count_output_lines(FILE* output, BMessage* message, const std::atomic<bool>* cancelled)
{
	char block[64 * 1024];
	int64 lines = 0;
	bool found = false;
	bool lineOpen = false;
	size_t got;
	while ((cancelled == nullptr || !*cancelled) &&
	       (got = fread(block, 1, sizeof(block), output)) > 0) {
		found = true;
		for (const char* at = block;
		     (at = static_cast<const char*>(memchr(at, '\n', size_t(block + got - at)))) != nullptr;
		     at++)
			lines++;
		lineOpen = block[got - 1] != '\n';
	}
	if (lineOpen)
		lines++;
	if (lines > 0)
		message->AddInt64("omitted", lines);
	return found;
}

// Lists grep's output in the message as "text" values while the run's budget lasts. A line
// is listed whole or not at all: the pieces of a long line wait here until its end, and a line
// that does not fit is left out with every line after it, which are only counted.
class OutputLister {
public:
	OutputLister(BMessage* message, ResultBudget* budget) : fMessage(message), fBudget(budget) {}

	void AddPiece(const char* piece, size_t length)
	{
		const bool startsLine = fLineEnded;
		fLineEnded = length > 0 && piece[length - 1] == '\n';
		if (!fListing) {
			if (startsLine)
				fOmitted++;
			return;
		}
		if (startsLine && fLineEnded) {
			// The usual line: one piece.
			if (fBudget == nullptr || fBudget->Take(1, int64(length)))
				fMessage->AddString("text", piece);
			else
				LeaveOut();
			return;
		}
		fHeld.emplace_back(piece, length);
		fHeldBytes += int64(length);
		if (fBudget != nullptr && !fBudget->Fits(int64(fHeld.size()), fHeldBytes)) {
			LeaveOut();
			return;
		}
		if (fLineEnded)
			ListHeld();
	}

	// The output has ended: a last line without a line feed is listed if it fits.
	void Finish()
	{
		if (fListing && !fHeld.empty())
			ListHeld();
	}

	int64 Omitted() const { return fOmitted; }

private:
	void ListHeld()
	{
		if (fBudget != nullptr && !fBudget->Take(int64(fHeld.size()), fHeldBytes)) {
			LeaveOut();
			return;
		}
		for (const std::string& piece : fHeld)
			fMessage->AddString("text", piece.c_str());
		fHeld.clear();
		fHeldBytes = 0;
	}

	void LeaveOut()
	{
		(void)fBudget->Take(INT64_MAX, INT64_MAX); // nothing is listed from now on
		fListing = false;
		fOmitted++;
		fHeld.clear();
		fHeldBytes = 0;
	}

	BMessage* fMessage;
	ResultBudget* fBudget;
	std::vector<std::string> fHeld;
	int64 fHeldBytes = 0;
	int64 fOmitted = 0;
	bool fListing = true;
	bool fLineEnded = true;
};

// Adds grep's output to the message as "text" values, in pieces of at most 1023 bytes that
// end at character boundaries, and the number of lines the budget left out as "omitted".
// False when there was none.
bool add_output_lines(FILE* output, BMessage* message, const std::atomic<bool>* cancelled,
                      ResultBudget* budget)
{
	if (budget != nullptr && budget->IsFull()) {
		// Nothing is listed any more: the lines are only counted, a block at a time.
		return count_output_lines(output, message, cancelled);
	}
	OutputLister lister(message, budget);
	char buffer[kReadBufferSize];
	bool found = false;
	while ((cancelled == nullptr || !*cancelled) &&
	       fgets(buffer, sizeof(buffer), output) != nullptr) {
		found = true;
		size_t length = strlen(buffer);
		if (length == sizeof(buffer) - 1 && buffer[length - 1] != '\n') {
			// A character that the piece cuts in two goes whole into the next piece.
			size_t keep = utf8_whole_characters(buffer, length);
			if (keep > 0 && keep < length &&
			    fseek(output, long(keep) - long(length), SEEK_CUR) == 0) {
				buffer[keep] = '\0';
				length = keep;
			}
		}
		lister.AddPiece(buffer, length);
	}
	lister.Finish();
	if (lister.Omitted() > 0)
		message->AddInt64("omitted", lister.Omitted());
	return found;
}

// grep's first line of complaint without its program name ("grep: Unmatched ( or \\(" gives
// "Unmatched ( or \\(").
std::string first_complaint(const std::string& said, const std::string& grep)
{
	std::string line = said.substr(0, said.find('\n'));
	const std::string name = grep.substr(grep.rfind('/') + 1);
	for (const std::string& prefix : {grep + ": ", name + ": "}) {
		if (line.compare(0, prefix.size(), prefix) == 0) {
			line.erase(0, prefix.size());
			break;
		}
	}
	return line;
}

} // namespace

GrepCommand::GrepCommand(const char* pattern, bool caseSensitive, bool textOnly, uint32 encoding,
                         bool escapedText, bool wholeWords, int32 contextLines)
    : fPattern(pattern != nullptr ? pattern : ""), fGrep(grep_path()), fDecoder(find_decoder()),
      fCaseSensitive(caseSensitive), fTextOnly(textOnly), fEncoding(SearchEncoding(encoding)),
      fEscapedText(escapedText), fWholeWords(wholeWords),
      fContextLines(contextLines > 0 ? contextLines : 0)
{
}

std::string GrepCommand::ExpressionWord(const char* text)
{
	// Between single quotes the shell changes nothing; a single quote itself ends the quoted
	// part, stands escaped on its own, and a new quoted part begins.
	std::string word = "-E -e '";
	for (const char* at = text != nullptr ? text : ""; *at != '\0'; at++) {
		if (*at == '\'')
			word += "'\\''";
		else
			word += *at;
	}
	word += '\'';
	return word;
}

status_t GrepCommand::CheckExpression(const char* expression, bool caseSensitive, bool wholeWords,
                                      std::string* complaint)
{
	// The decoder runs grep as the search does (the same grep, the same UTF-8 locale) on an empty
	// file: grep judges the expression before it reads anything.
	const std::string decoder = find_decoder();
	const std::string grep = grep_path();
	std::vector<std::string> words = {decoder, "0", "text", "chosen", grep, "-E"};
	if (!caseSensitive)
		words.push_back("-i");
	if (wholeWords)
		words.push_back("-w");
	words.push_back("-e");
	words.push_back(expression != nullptr ? expression : "");
	words.push_back("/dev/null");
	std::vector<char*> argv;
	for (std::string& word : words)
		argv.push_back(word.data());
	argv.push_back(nullptr);

	int pipeEnds[2];
	if (pipe2(pipeEnds, O_CLOEXEC) != 0)
		return B_FROM_POSIX_ERROR(errno);
	ProcessLauncher::Options options;
	options.standardInput = ProcessLauncher::kNullInput;
	options.standardError = pipeEnds[1];
	options.closeOthers = true;
	pid_t pid = -1;
	status_t status = ProcessLauncher::Start(decoder.c_str(), argv.data(), options, &pid);
	close(pipeEnds[1]);
	std::string said;
	if (status == B_OK) {
		char buffer[512];
		for (;;) {
			ssize_t got = read(pipeEnds[0], buffer, sizeof(buffer));
			if (got < 0 && errno == EINTR)
				continue;
			if (got <= 0)
				break;
			// A complaint is a line or two; more is not worth keeping.
			if (said.size() < 4096)
				said.append(buffer, size_t(got));
		}
	}
	close(pipeEnds[0]);
	if (status != B_OK)
		return status;
	int waitStatus = 0;
	while (waitpid(pid, &waitStatus, 0) < 0) {
		if (errno != EINTR)
			return B_FROM_POSIX_ERROR(errno);
	}
	if (!WIFEXITED(waitStatus))
		return B_ERROR;
	const int exitStatus = WEXITSTATUS(waitStatus);
	if (exitStatus == kDecoderLinesFound || exitStatus == kDecoderNoLines)
		return B_OK;
	if (exitStatus != kDecoderGrepTrouble || said.empty())
		return B_ERROR;
	*complaint = first_complaint(said, grep);
	return B_BAD_VALUE;
}

uint32 GrepCommand::SearchEncoding(uint32 encoding)
{
	switch (encoding) {
	case B_SJIS_CONVERSION:
	case B_EUC_CONVERSION:
	case B_JIS_CONVERSION:
		return encoding;
	}
	return 0;
}

std::string GrepCommand::SearchText(uint32 encoding, const char* text)
{
	if (text == nullptr)
		return "";
	encoding = SearchEncoding(encoding);
	if (encoding == 0)
		return text;

	// Through the encoding and back: the text then names the characters as the decoded files
	// hold them (a wave dash typed in UTF-8 is the full-width tilde of a Shift-JIS file).
	std::unique_ptr<char, Freed> encoded(strdup_from_utf8(encoding, text, int32(strlen(text))));
	if (encoded == nullptr)
		return text;
	// A character that the encoding cannot hold is in no file of it: the text as typed
	// then finds nothing, where the substitute would find every unreadable byte.
	if (count_substitutes(encoded.get()) > count_substitutes(text))
		return text;
	std::unique_ptr<char, Freed> decoded(
	    strdup_to_utf8(encoding, encoded.get(), int32(strlen(encoded.get()))));
	// Every character has one counterpart; a text that lost some on the way (a conversion
	// that ran out of room) is searched as typed, never cut short or emptied.
	if (decoded == nullptr || count_utf8_characters(decoded.get(), strlen(decoded.get())) !=
	                              count_utf8_characters(text, strlen(text)))
		return text;
	return decoded.get();
}

std::string GrepCommand::CommandLine(const char* escapedPath, const char* escapedOutput,
                                     bool chosenByHand) const
{
	// The decoder with the encoding, the way to read the file and whether it was chosen by
	// hand, then grep as ever: its options, the case option (empty when case matters, so that
	// two blanks stand there), the pattern as prepared, the escaped path in double quotes (the
	// decoder takes the last word as the file, and gives grep the rest), and the redirection
	// into the escaped output file's path in double quotes. With an escaped text the line is
	// one command, which the shell runs in its own place (`exec`) instead of forking for it.
	std::string command = fEscapedText ? "exec " : "";
	command += quoted(fDecoder);
	command += " ";
	command += std::to_string(fEncoding);
	command += fTextOnly ? " text " : " binary ";
	command += chosenByHand ? "chosen " : "found ";
	command += fGrep;
	command += " -hn ";
	command += fCaseSensitive ? "" : "-i";
	if (fWholeWords)
		command += " -w";
	if (fContextLines > 0) {
		command += " -C ";
		command += std::to_string(fContextLines);
	}
	command += " ";
	command += fPattern;
	command += " \"";
	command += escapedPath;
	command += "\" > \"";
	command += escapedOutput;
	command += "\"";
	return command;
}

GrepOutcome GrepCommand::ReadResult(bool ran, int waitStatus, const char* outputPath,
                                    BMessage* message, const std::atomic<bool>* cancelled,
                                    ResultBudget* budget) const
{
	if (!ran || !WIFEXITED(waitStatus))
		return GrepOutcome::kFailed;
	switch (WEXITSTATUS(waitStatus)) {
	case kDecoderLinesFound:
	case kDecoderNoLines:
		break;
	case kDecoderBinaryMatch:
		// One short row, listed whatever the budget, as a file's own row is.
		if (budget != nullptr)
			budget->Charge(1, int64(sizeof(kBinaryFileMatches)));
		message->AddString("text", kBinaryFileMatches);
		return GrepOutcome::kLines;
	default:
		return GrepOutcome::kFailed;
	}

	FILE* output = fopen(outputPath, "re");
	if (output == nullptr)
		return GrepOutcome::kFailed;
	bool found = add_output_lines(output, message, cancelled, budget);
	fclose(output);
	return found ? GrepOutcome::kLines : GrepOutcome::kNoLines;
}
