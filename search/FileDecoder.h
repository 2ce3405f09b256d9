#pragma once

// FileDecoder: turns the bytes of a file written in one of the search encodings into UTF-8
// text for grep, as a stream: the caller feeds it the file in blocks of any size and takes the
// text as it comes. The program's converters do the work, so a character that has no UTF-8
// form, or a byte sequence that is not one of the encoding, becomes the substitute byte 0x1A,
// as it does everywhere else. A NUL byte becomes the substitute as well (grep and the results
// list take text without NULs); the decoder remembers that it met one.
//
// Every line of a JIS file starts in the initial shift state, as every line of grep's output
// did when each was converted on its own. A line longer than a block is converted in pieces
// that end at character boundaries, so that no character is cut in two.
//
// One object decodes one file, in one thread.

#include <string>

#include "platform/support/SupportDefs.h"

class FileDecoder {
public:
	// `encoding` is 0 for UTF-8, or one of the converters' Japanese encodings.
	explicit FileDecoder(uint32 encoding);

	// Decodes the next `length` bytes of the file and appends the text to *out. The bytes of a
	// character (or, for the stateful JIS, a line) that the block leaves unfinished are kept
	// for the next call.
	void Decode(const char* data, size_t length, std::string* out);
	// The end of the file: decodes what is kept.
	void Finish(std::string* out);

	// Whether a NUL byte was met so far.
	bool SawNul() const { return fSawNul; }
	// Whether the system's converter could not read the encoding; the text is then missing.
	bool Failed() const { return fFailed; }

	// The substitute byte.
	static constexpr char kSubstitute = 0x1A;
	// A line longer than this is converted in pieces.
	static constexpr size_t kLongestPiece = 64 * 1024;

private:
	void DecodeUtf8(const char* data, size_t length, bool final, std::string* out);
	void DecodeEncoded(bool final, std::string* out);
	size_t ConvertLines(const char* data, size_t length, std::string* out);
	void Convert(const char* data, size_t length, int32* state, std::string* out);
	void ReplaceNuls(std::string* out, size_t from);

	uint32 fEncoding;
	// Bytes kept from the last block: an unfinished character or line.
	std::string fKept;
	// The JIS shift state that the kept bytes start in (a long line goes on in it).
	int32 fState;
	bool fSawNul;
	bool fFailed;
};
