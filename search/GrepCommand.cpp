#include "search/GrepCommand.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>

#include "platform/app/Message.h"
#include "platform/textencoding/UTF8.h"
#include "search/SearchPaths.h"
#include "search/Utf8Strdup.h"

namespace {

// grep's output is read back in pieces of at most this many bytes with the terminator.
constexpr int kReadBufferSize = 1024;

// grep found lines (0) or found none (1); anything else, or a shell that did not exit, is a
// failure to run grep.
bool grep_succeeded(int waitStatus)
{
	return WIFEXITED(waitStatus) && (WEXITSTATUS(waitStatus) == 0 || WEXITSTATUS(waitStatus) == 1);
}

// Adds grep's output to the message as "text" values, in pieces of at most 1023 bytes, each
// converted to UTF-8 when the files are in another encoding. False when there was none.
bool add_output_lines(FILE* output, uint32 encoding, BMessage* message)
{
	char buffer[kReadBufferSize];
	bool found = false;
	while (fgets(buffer, sizeof(buffer), output) != nullptr) {
		found = true;
		if (encoding == 0) {
			message->AddString("text", buffer);
			continue;
		}
		char* text = strdup_to_utf8(encoding, buffer, int32(strlen(buffer)));
		message->AddString("text", text != nullptr ? text : "");
		free(text);
	}
	return found;
}

} // namespace

GrepCommand::GrepCommand(const char* pattern, bool caseSensitive, bool textOnly, uint32 encoding)
    : fPattern(pattern != nullptr ? pattern : ""), fGrep(grep_path()),
      fCaseSensitive(caseSensitive), fTextOnly(textOnly), fEncoding(SearchEncoding(encoding))
{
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

bool GrepCommand::NeedsCLocale() const
{
	// GNU grep in a UTF-8 locale treats a line that is not valid UTF-8 as binary and prints
	// nothing for it, so files in other encodings are searched in the C locale, byte by byte.
	return fEncoding != 0;
}

std::string GrepCommand::CommandLine(const char* escapedPath, const char* escapedOutput) const
{
	// grep, its options, the case option (empty when case matters, so that two blanks stand
	// there), the pattern as prepared, the escaped path in double quotes, and the redirection
	// into the escaped output file's path in double quotes.
	std::string command = fGrep;
	command += " -hn ";
	command += fCaseSensitive ? "" : "-i";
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
                                    BMessage* message) const
{
	if (!ran || !grep_succeeded(waitStatus))
		return GrepOutcome::kFailed;
	FILE* output = fopen(outputPath, "re");
	if (output == nullptr)
		return GrepOutcome::kFailed;
	bool found = add_output_lines(output, fEncoding, message);
	fclose(output);
	return found ? GrepOutcome::kLines : GrepOutcome::kNoLines;
}
