// Decoding files into UTF-8 for grep: substitutes, NULs, shift states, and characters that a
// block boundary or a long line cuts in two.

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/textencoding/UTF8.h"
#include "search/FileDecoder.h"

namespace {

// The whole input decoded when fed in blocks of `blockSize` bytes.
std::string decode(uint32 encoding, const std::string& input, size_t blockSize, bool* sawNul)
{
	FileDecoder decoder(encoding);
	std::string text;
	for (size_t at = 0; at < input.size(); at += blockSize)
		decoder.Decode(input.data() + at, std::min(blockSize, input.size() - at), &text);
	decoder.Finish(&text);
	EXPECT_FALSE(decoder.Failed());
	*sawNul = decoder.SawNul();
	return text;
}

std::string repeated(const std::string& piece, size_t count)
{
	std::string result;
	for (size_t i = 0; i < count; i++)
		result += piece;
	return result;
}

struct DecodeCase {
	const char* name;
	uint32 encoding;
	std::string input;
	std::string text;
	bool sawNul;
};

const size_t kLong = FileDecoder::kLongestPiece;

const DecodeCase kDecodeCases[] = {
    {"UTF-8 passes", 0, "première\nligne\n", "première\nligne\n", false},
    {"a Latin-1 byte becomes the substitute", 0, "caf\xe9 au lait\n", "caf\x1a au lait\n", false},
    {"a UTF-8 character cut by the end of the file is one substitute", 0, "ab\xe6\x97", "ab\x1a",
     false},
    {"a NUL becomes the substitute", 0, std::string("one\0two\n", 8), "one\x1atwo\n", true},
    {"Shift-JIS", B_SJIS_CONVERSION, "\x93\xfa\x96\x7b\n\xb1\xb2\n", "日本\nｱｲ\n", false},
    {"a byte that starts no Shift-JIS character", B_SJIS_CONVERSION, "a\x80z\n", "a\x1az\n", false},
    {"a NUL in Shift-JIS", B_SJIS_CONVERSION, std::string("\x93\xfa\0\n", 4), "日\x1a\n", true},
    {"EUC-JP", B_EUC_CONVERSION, "\xc6\xfc\xcb\xdc\n\x8f\xab\xb1\n", "日本\né\n", false},
    {"JIS", B_JIS_CONVERSION, "\x1b$BF|K\\\x1b(B\n\x1b$BF|\x1b(B\n", "日本\n日\n", false},
    // A line that ends without returning to the initial state does not carry its shift into
    // the next line.
    {"every JIS line starts in the initial state", B_JIS_CONVERSION, "\x1b$BF|\nF|\n", "日\nF|\n",
     false},
    {"a long UTF-8 line", 0, repeated("日", kLong), repeated("日", kLong), false},
    {"a long Shift-JIS line", B_SJIS_CONVERSION, repeated("\x93\xfa", kLong) + "\n",
     repeated("日", kLong) + "\n", false},
    {"a long EUC-JP line", B_EUC_CONVERSION, "a" + repeated("\x8f\xab\xb1", kLong),
     "a" + repeated("é", kLong), false},
    {"a long JIS line", B_JIS_CONVERSION, "x\x1b$B" + repeated("F|", kLong) + "\x1b(By\n",
     "x" + repeated("日", kLong) + "y\n", false},
};

TEST(FileDecoderTest, DecodesTheSameWhereverTheBlocksEnd)
{
	for (const DecodeCase& row : kDecodeCases) {
		for (size_t blockSize :
		     {size_t(1), size_t(2), size_t(3), size_t(7), size_t(4096), size_t(1) << 20}) {
			if (blockSize < 7 && row.input.size() > 1000)
				continue; // byte by byte through a long line proves nothing more
			SCOPED_TRACE(std::string(row.name) + ", blocks of " + std::to_string(blockSize));
			bool sawNul = false;
			std::string text = decode(row.encoding, row.input, blockSize, &sawNul);
			EXPECT_EQ(text.size(), row.text.size());
			EXPECT_TRUE(text == row.text) << "the text differs";
			EXPECT_EQ(sawNul, row.sawNul);
		}
	}
}

} // namespace
