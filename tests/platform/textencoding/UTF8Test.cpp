/*
 * Checks conversion between UTF-8 and the Shift-JIS, EUC and JIS encodings in both directions. The
 * test tables go mainly through run, which calls a converter on a buffer with guard bytes behind
 * the allowed space and gathers what came back in a Result. Both length arguments work two ways:
 * they go in as the bytes available and come back as the bytes consumed and written. A full
 * destination is not an error, so the consumed count is what tells a caller that text is left
 * over.
 */
#include "platform/textencoding/UTF8.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// No source text here holds this byte, so finding it in an output means that a character was
// substituted.
constexpr char kSub = 0x1A;
// Written after the destination space, to catch a converter that writes past it.
constexpr char kGuard = '#';
constexpr int32 kGuardLength = 16;

// What one call returned; consumed counts source bytes, and output holds only as many bytes as the
// converter reported.
struct Result {
	status_t status;
	int32 consumed;
	std::string output;
	int32 state;
	bool guardIntact;
};

// Both directions share this signature, so one table can mix them. The two lengths and the state
// are read on entry and overwritten on return.
typedef status_t (*Converter)(uint32, const char*, int32*, char*, int32*, int32*, char);

// space must not be negative, because it sizes the buffer and is the index where the guard check
// starts.
Result run(Converter convert, uint32 encoding, const std::string& source, int32 space,
           int32 state = 0)
{
	std::vector<char> buffer(size_t(space + kGuardLength), kGuard);
	int32 sourceLength = int32(source.size());
	int32 destinationLength = space;
	Result result;
	result.status = convert(encoding, source.data(), &sourceLength, buffer.data(),
	                        &destinationLength, &state, kSub);
	result.consumed = sourceLength;
	// A negative length would turn into a huge size_t, so it is taken as 0 and shows up as a wrong
	// output instead.
	result.output.assign(buffer.data(), size_t(destinationLength < 0 ? 0 : destinationLength));
	result.state = state;
	result.guardIntact = true;
	for (size_t i = size_t(space); i < buffer.size(); i++)
		result.guardIntact = result.guardIntact && buffer[i] == kGuard;
	return result;
}

Result to_utf8(uint32 encoding, const std::string& source, int32 space, int32 state = 0)
{
	return run(convert_to_utf8, encoding, source, space, state);
}

Result from_utf8(uint32 encoding, const std::string& source, int32 space, int32 state = 0)
{
	return run(convert_from_utf8, encoding, source, space, state);
}

// The loop variable is unsigned because a negative char would print as ffffff93 and be cut to fit.
// piece holds two digits, a space and the terminating zero.
std::string hex(const std::string& bytes)
{
	std::string text;
	char piece[4];
	for (unsigned char c : bytes) {
		snprintf(piece, sizeof(piece), "%02x ", c);
		text += piece;
	}
	return text;
}

const std::string kNihongo = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"; // 日本語
const std::string kHalfWidthA = "\xef\xbd\xb1";                      // ｱ (half-width katakana)
const std::string kYen = "\xc2\xa5";                                 // ¥

struct RoundTrip {
	const char* name;
	uint32 encoding;
	std::string utf8;
	std::string encoded;
};

TEST(UTF8Test, ConvertsBothWaysWithTheKnownBytes)
{
	// In JIS, ESC $ B shifts to two-byte kanji and ESC ( B back to ASCII, so the three kanji take
	// 3 + 6 + 3 = 12 bytes. The yen row goes through the Roman set, ESC ( J, where the backslash
	// code is the yen sign.
	const RoundTrip cases[] = {
	    {"sjis kanji", B_SJIS_CONVERSION, kNihongo, "\x93\xfa\x96\x7b\x8c\xea"},
	    {"sjis mixed", B_SJIS_CONVERSION, "a\xe3\x81\x82 b", "a\x82\xa0 b"},
	    {"sjis half-width", B_SJIS_CONVERSION, kHalfWidthA + "x", "\xb1x"},
	    {"sjis vendor extension", B_SJIS_CONVERSION, "\xe2\x91\xa0", "\x87\x40"}, // ①
	    {"euc kanji", B_EUC_CONVERSION, kNihongo, "\xc6\xfc\xcb\xdc\xb8\xec"},
	    {"euc half-width", B_EUC_CONVERSION, kHalfWidthA, "\x8e\xb1"},
	    {"euc mixed", B_EUC_CONVERSION, "x\xe3\x81\x82y", "x\xa4\xa2y"},
	    {"jis kanji", B_JIS_CONVERSION, kNihongo, "\x1b$BF|K\\8l\x1b(B"},
	    {"jis mixed", B_JIS_CONVERSION, "a\xe3\x81\x82z", "a\x1b$B$\"\x1b(Bz"},
	    {"jis yen", B_JIS_CONVERSION, kYen, "\x1b(J\\\x1b(B"},
	    {"ascii only", B_JIS_CONVERSION, "plain text", "plain text"},
	    {"empty", B_SJIS_CONVERSION, "", ""},
	};
	for (const RoundTrip& c : cases) {
		SCOPED_TRACE(c.name);
		// Leaves room to spare, so that a full destination plays no part here: the yen sign grows
		// from 2 bytes to 7, and 2 * 4 + 8 is 16.
		Result encoded = from_utf8(c.encoding, c.utf8, int32(c.utf8.size()) * 4 + 8);
		EXPECT_EQ(encoded.status, B_OK);
		EXPECT_EQ(encoded.consumed, int32(c.utf8.size()));
		EXPECT_EQ(hex(encoded.output), hex(c.encoded));
		EXPECT_EQ(encoded.state, 0);

		// Decodes the bytes just produced, not the table's, so this half checks that the two
		// converters agree with each other. One byte can become three, as half-width katakana do
		// in Shift-JIS.
		Result decoded = to_utf8(c.encoding, encoded.output, int32(encoded.output.size()) * 3 + 8);
		EXPECT_EQ(decoded.status, B_OK);
		EXPECT_EQ(decoded.consumed, int32(encoded.output.size()));
		EXPECT_EQ(hex(decoded.output), hex(c.utf8));
		EXPECT_EQ(decoded.state, 0);
	}
}

TEST(UTF8Test, StopsAtACharacterBoundaryWhenTheDestinationIsFull)
{
	// Half-width katakana grow from one byte to three; twice the length does not hold them.
	const std::string line = "\xb1\xb2\xb3\xb4\xb5"; // ｱｲｳｴｵ
	// The space is 10 bytes. Three characters fill 9 and a fourth would need 12, so one byte stays
	// unused and two source bytes are left for another call.
	Result result = to_utf8(B_SJIS_CONVERSION, line, 2 * int32(line.size()));
	EXPECT_EQ(result.status, B_OK);
	EXPECT_EQ(result.consumed, 3);
	EXPECT_EQ(hex(result.output), hex("\xef\xbd\xb1\xef\xbd\xb2\xef\xbd\xb3"));
	EXPECT_TRUE(result.guardIntact);

	struct Case {
		const char* name;
		Converter convert;
		uint32 encoding;
		std::string source;
		int32 space;
		int32 consumed;
		std::string output;
	};
	// In each row the consumed count matches the characters written in full. For JIS, "ascii after
	// kanji" needs 3 + 2 + 3 bytes for the kana and one for "a", which fills the 9, so 3 + 1
	// source bytes are consumed. In the last row "a" takes the only byte; the bad pair is then
	// left unread, not dropped.
	const Case cases[] = {
	    {"no space", convert_to_utf8, B_SJIS_CONVERSION, "abc", 0, 0, ""},
	    {"ascii run longer than the space", convert_to_utf8, B_JIS_CONVERSION, "abcdef", 4, 4,
	     "abcd"},
	    {"half a kanji", convert_to_utf8, B_EUC_CONVERSION, "\xc6\xfc\xcb\xdc", 4, 2,
	     "\xe6\x97\xa5"},
	    {"sjis from utf8", convert_from_utf8, B_SJIS_CONVERSION, kNihongo, 5, 6,
	     "\x93\xfa\x96\x7b"},
	    // A kanji needs its shift in, two bytes and the shift out: 8 bytes hold one.
	    {"jis keeps room to shift back", convert_from_utf8, B_JIS_CONVERSION, kNihongo, 8, 3,
	     "\x1b$BF|\x1b(B"},
	    {"jis too small for one kanji", convert_from_utf8, B_JIS_CONVERSION, kNihongo, 7, 0, ""},
	    {"jis ascii after kanji", convert_from_utf8, B_JIS_CONVERSION,
	     "\xe3\x81\x82"
	     "ab",
	     9, 4, "\x1b$B$\"\x1b(Ba"},
	    {"substitute needs a byte", convert_to_utf8, B_SJIS_CONVERSION, "a\x85\x40", 1, 1, "a"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		Result r = run(c.convert, c.encoding, c.source, c.space);
		EXPECT_EQ(r.status, B_OK);
		EXPECT_EQ(r.consumed, c.consumed);
		EXPECT_EQ(hex(r.output), hex(c.output));
		EXPECT_TRUE(r.guardIntact);
	}
}

TEST(UTF8Test, SubstitutesOneByteForEachBadCharacter)
{
	struct Case {
		const char* name;
		Converter convert;
		uint32 encoding;
		std::string source;
		std::string output;
	};
	const std::string sub(1, kSub);
	// The count goes by character, not by byte: the four-byte emoji, the two bytes of a cut-off
	// kanji and an unmapped pair each give one substitute. Between kanji in JIS the output first
	// shifts back to ASCII, as the substitute would otherwise be read as half of a pair.
	const Case cases[] = {
	    {"e acute has no sjis form", convert_from_utf8, B_SJIS_CONVERSION, "x\xc3\xa9y",
	     "x" + sub + "y"},
	    {"emoji has no euc form", convert_from_utf8, B_EUC_CONVERSION, "\xf0\x9f\x98\x80!",
	     sub + "!"},
	    {"half-width katakana has no jis form", convert_from_utf8, B_JIS_CONVERSION,
	     "a" + kHalfWidthA + "b", "a" + sub + "b"},
	    {"between kanji in jis", convert_from_utf8, B_JIS_CONVERSION,
	     "\xe6\x97\xa5" + kHalfWidthA + "\xe6\x9c\xac", "\x1b$BF|\x1b(B" + sub + "\x1b$BK\\\x1b(B"},
	    {"invalid utf8 byte", convert_from_utf8, B_SJIS_CONVERSION,
	     "a\xff"
	     "b",
	     "a" + sub + "b"},
	    {"utf8 cut short at the end", convert_from_utf8, B_EUC_CONVERSION, "a\xe6\x97", "a" + sub},
	    {"unmapped sjis pair", convert_to_utf8, B_SJIS_CONVERSION, "\x85\x40z", sub + "z"},
	    {"sjis lead byte at the end", convert_to_utf8, B_SJIS_CONVERSION, "ok\x81", "ok" + sub},
	    {"invalid euc pair", convert_to_utf8, B_EUC_CONVERSION, "\xa9\xa1q", sub + "q"},
	    {"invalid jis pair", convert_to_utf8, B_JIS_CONVERSION, "\x1b$B\x7e\x7e\x1b(Bq", sub + "q"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		Result r = run(c.convert, c.encoding, c.source, 64);
		EXPECT_EQ(r.status, B_OK);
		// Bad input neither stops the conversion nor changes the status; 64 bytes hold any of
		// these outputs.
		EXPECT_EQ(r.consumed, int32(c.source.size()));
		EXPECT_EQ(hex(r.output), hex(c.output));
	}

	// The caller chooses the byte.
	char buffer[8];
	// Calls the converter directly, because run always passes kSub.
	int32 sourceLength = 2;
	int32 destinationLength = 8;
	int32 state = 0;
	ASSERT_EQ(convert_to_utf8(B_SJIS_CONVERSION, "\x85\x40", &sourceLength, buffer,
	                          &destinationLength, &state, '?'),
	          B_OK);
	EXPECT_EQ(std::string(buffer, size_t(destinationLength)), "?");
}

TEST(UTF8Test, JisCallsStartInTheGivenStateAndOutputEndsInTheInitialOne)
{
	// Text read from JIS reports where it ended, so the rest can follow in a second call.
	Result first = to_utf8(B_JIS_CONVERSION, "\x1b$BF|", 16);
	EXPECT_EQ(first.output, "\xe6\x97\xa5");
	// The source ends without shifting back, so the state must report kanji.
	EXPECT_EQ(first.state, JIS_STATE_KANJI);
	// "K\\" carries no escape of its own and is read as a kanji only because the first call's
	// state is passed in.
	Result second = to_utf8(B_JIS_CONVERSION, "K\\\x1b(Ba", 16, first.state);
	// Split because "a" is a hex digit and would join the \xac escape.
	EXPECT_EQ(second.output, "\xe6\x9c\xac"
	                         "a");
	EXPECT_EQ(second.state, JIS_STATE_ASCII);
	Result roman = to_utf8(B_JIS_CONVERSION, "\\", 16, JIS_STATE_ROMAN);
	EXPECT_EQ(roman.output, kYen);
	EXPECT_EQ(roman.state, JIS_STATE_ROMAN);

	// Output whose reader is still shifted first returns it to the initial state.
	Result shifted = from_utf8(B_JIS_CONVERSION, "ab", 16, JIS_STATE_KANJI);
	EXPECT_EQ(hex(shifted.output), hex("\x1b(Bab"));
	EXPECT_EQ(shifted.state, 0);

	// The stateless encodings have no state to start in or end in.
	Result stateless = to_utf8(B_EUC_CONVERSION, "\xa4\xa2", 16, 5);
	EXPECT_EQ(stateless.output, "\xe3\x81\x82");
	EXPECT_EQ(stateless.state, 0);

	// Every call stands alone: a second call does not continue the shift of the first.
	Result a = from_utf8(B_JIS_CONVERSION, "\xe6\x97\xa5", 16);
	Result b = from_utf8(B_JIS_CONVERSION, "\xe6\x97\xa5", 16);
	EXPECT_EQ(a.output, b.output);
	// These texts end in kanji, in ASCII after the Roman set, and in a substitute, so the way back
	// to ASCII is checked from different sets.
	const std::string texts[] = {kNihongo, "x" + kNihongo, kYen + "a", kNihongo + kHalfWidthA};
	for (const std::string& text : texts) {
		SCOPED_TRACE(hex(text));
		Result r = from_utf8(B_JIS_CONVERSION, text, 64);
		size_t escape = r.output.rfind('\x1b');
		// Must stop the test here: substr throws when its start is npos.
		ASSERT_NE(escape, std::string::npos);
		EXPECT_EQ(r.output.substr(escape, 3), "\x1b(B");
		EXPECT_EQ(r.state, 0);
	}
}

TEST(UTF8Test, RefusesUnknownEncodingsAndBadArguments)
{
	char buffer[8];
	struct Case {
		const char* name;
		uint32 encoding;
		const char* source;
		int32 sourceLength;
		int32 space;
		int32 state;
	};
	// Each row has one bad argument and must be refused in both directions, with the rest of its
	// values valid.
	const Case cases[] = {
	    {"utf8 is no conversion", 0, "abc", 3, 8, 0},
	    {"unknown code", 5, "abc", 3, 8, 0},
	    {"large code", 0xFFFFFFFF, "abc", 3, 8, 0},
	    {"negative source length", B_SJIS_CONVERSION, "abc", -1, 8, 0},
	    {"negative space", B_SJIS_CONVERSION, "abc", 3, -4, 0},
	    {"no source", B_EUC_CONVERSION, nullptr, 3, 8, 0},
	    {"unknown jis state", B_JIS_CONVERSION, "abc", 3, 8, 7},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		for (Converter convert : {convert_to_utf8, convert_from_utf8}) {
			int32 sourceLength = c.sourceLength;
			int32 destinationLength = c.space;
			int32 state = c.state;
			EXPECT_EQ(convert(c.encoding, c.source, &sourceLength, buffer, &destinationLength,
			                  &state, kSub),
			          B_BAD_VALUE);
			// Both lengths are cleared on refusal, even when they came in as 3 and 8, so a caller
			// that goes by the lengths sees nothing consumed and nothing written.
			EXPECT_EQ(sourceLength, 0);
			EXPECT_EQ(destinationLength, 0);
		}
	}
}

TEST(UTF8Test, ThreadsConvertIndependently)
{
	// Each thread interleaves the stateful JIS with the other encodings on its own handles.
	std::vector<std::thread> threads;
	// One counter per thread, sized before the threads start and written only by its owner, so no
	// lock is needed.
	std::vector<int> failures(6, 0);
	for (size_t t = 0; t < failures.size(); t++) {
		// t is captured by value because the loop goes on changing it while the threads run.
		threads.emplace_back([t, &failures] {
			for (int i = 0; i < 300; i++) {
				Result jis = from_utf8(B_JIS_CONVERSION, kNihongo, 32);
				Result sjis = to_utf8(B_SJIS_CONVERSION, "\x93\xfa\x96\x7b\x8c\xea", 32);
				Result back = to_utf8(B_JIS_CONVERSION, jis.output, 32);
				// Mismatches are counted here and checked after the join, so a thread that goes
				// wrong gives one failure with its number instead of up to 300.
				if (jis.output != "\x1b$BF|K\\8l\x1b(B" || sjis.output != kNihongo ||
				    back.output != kNihongo)
					failures[t]++;
			}
		});
	}
	for (std::thread& thread : threads)
		thread.join();
	for (size_t t = 0; t < failures.size(); t++)
		EXPECT_EQ(failures[t], 0) << "thread " << t;
}

} // namespace
