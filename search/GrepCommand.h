#pragma once

// GrepCommand: the per-file command of one search run, and the reading of what it leaves.
// Built once per run from the run's options and prepared pattern; it does not change after,
// so any thread may use it, and several commands built from it may run at once (each with an
// output file of its own). It runs nothing itself: the worker runs the command line through
// the shell and hands the wait status back to ReadResult.
//
// Files are searched as UTF-8 text, whatever their encoding: the command line starts with
// rummixfinder-decode (after the shell's `exec` when the search text is escaped, so that the
// shell runs it in its own place rather than in a process of its own), which decodes the file with
// the program's converters and runs grep on the text in a UTF-8 locale. So grep matches characters
// rather than bytes of a multi-byte encoding, folds case only where characters have case, never
// takes a text file with a stray byte for binary, and prints its lines in UTF-8. Its exit status
// tells a file that cannot be read, and a binary file that matches, from grep's own results.

#include <atomic>
#include <string>

#include "platform/support/SupportDefs.h"

class BMessage;
class ResultBudget;

// What one file's command came to.
enum class GrepOutcome {
	// grep found lines; they were added as "text" values (a binary file adds the one line
	// "Binary file matches").
	kLines,
	// grep found nothing (or printed nothing).
	kNoLines,
	// The command failed: grep or the decoder could not run, or the file could not be read.
	kFailed,
};

class GrepCommand {
public:
	// `escapedText` tells that `pattern` is one escaped word (or expression): the shell may then
	// run the command in its own place. A raw search text stays exactly as it is on the line.
	// `wholeWords` adds grep's -w (only with an escaped search text), `contextLines` grep's -C
	// with that many lines (none for 0).
	GrepCommand(const char* pattern, bool caseSensitive, bool textOnly, uint32 encoding,
	            bool escapedText = false, bool wholeWords = false, int32 contextLines = 0);

	// The encoding the files are read in: `encoding` when the converters know it, else 0
	// (UTF-8), so that a damaged setting searches plain UTF-8 rather than nothing.
	static uint32 SearchEncoding(uint32 encoding);

	// The search text as grep is to look for it in the decoded files: `text` (UTF-8) as the
	// encoding's converters name its characters.
	static std::string SearchText(uint32 encoding, const char* text);

	// The search text (UTF-8) as one extended regular expression in a shell word that the shell
	// hands to grep unaltered, after -e so that a leading dash is no option: "-E -e 'text'".
	static std::string ExpressionWord(const char* text);

	// Asks grep whether it takes `expression` as an extended regular expression, with the
	// options it would have in the search and in the same locale. B_OK when it does; B_BAD_VALUE
	// with grep's own complaint in *complaint when it does not; another error when grep could not
	// be asked (the search then tells for itself).
	static status_t CheckExpression(const char* expression, bool caseSensitive, bool wholeWords,
	                                std::string* complaint);

	// The shell command line that searches the file at `escapedPath` (escaped for double quotes)
	// and writes grep's output into the file at `escapedOutput` (escaped likewise). A file
	// `chosenByHand` is searched whatever it is; one the walk found only while it is a regular
	// file.
	std::string CommandLine(const char* escapedPath, const char* escapedOutput,
	                        bool chosenByHand = false) const;

	// Interprets a finished command: `ran` tells whether the shell could be run at all, and
	// `waitStatus` is its wait status. On success reads the output file at `outputPath` and adds
	// each piece of it to `message` as a "text" value. The reading stops early once `cancelled`
	// (when given) is set, so that a huge output cannot hold up a Cancel. With a budget, only
	// the lines it has room for are added (whole lines, in order), and the number of lines it
	// left out goes into "omitted" (int64); an output past the budget is only counted, never
	// held in memory.
	GrepOutcome ReadResult(bool ran, int waitStatus, const char* outputPath, BMessage* message,
	                       const std::atomic<bool>* cancelled = nullptr,
	                       ResultBudget* budget = nullptr) const;

private:
	std::string fPattern;
	std::string fGrep;
	std::string fDecoder;
	bool fCaseSensitive;
	bool fTextOnly;
	uint32 fEncoding;
	bool fEscapedText;
	bool fWholeWords;
	int32 fContextLines;
};
