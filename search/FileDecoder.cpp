#include "search/FileDecoder.h"

#include <cstring>

#include "platform/textencoding/UTF8.h"
#include "platform/textencoding/Utf8Sequence.h"

namespace {

bool in_range(uint8 byte, uint8 low, uint8 high)
{
	return byte >= low && byte <= high;
}

// Bytes of the character (or JIS shift sequence) that starts at text, as the converters read
// them, whether or not `length` holds them all; and the JIS state after it. Used only to find
// where a long line may be cut, so a byte that the converters would take otherwise costs no
// more than one substitute.
size_t character_length(uint32 encoding, const uint8* text, size_t length, int32* state)
{
	uint8 lead = text[0];
	switch (encoding) {
	case B_SJIS_CONVERSION:
		return in_range(lead, 0x81, 0x9F) || in_range(lead, 0xE0, 0xFC) ? 2 : 1;
	case B_EUC_CONVERSION:
		if (lead == 0x8F)
			return 3;
		return lead == 0x8E || in_range(lead, 0xA1, 0xFE) ? 2 : 1;
	case B_JIS_CONVERSION:
		if (lead == 0x1B) {
			if (length < 3)
				return 3;
			if (text[1] == '(' && text[2] == 'B')
				*state = JIS_STATE_ASCII;
			else if (text[1] == '(' && text[2] == 'J')
				*state = JIS_STATE_ROMAN;
			else if (text[1] == '$' && (text[2] == 'B' || text[2] == '@'))
				*state = JIS_STATE_KANJI;
			else
				return 1;
			return 3;
		}
		return *state == JIS_STATE_KANJI && in_range(lead, 0x21, 0x7E) ? 2 : 1;
	}
	return 1;
}

// The longest start of text, at most `limit` bytes, that ends at a character boundary; text
// starts at one, in the JIS state `state`.
size_t boundary_before(uint32 encoding, const char* text, size_t length, size_t limit, int32 state)
{
	const uint8* bytes = reinterpret_cast<const uint8*>(text);
	size_t at = 0;
	while (at < length) {
		size_t next = at + character_length(encoding, bytes + at, length - at, &state);
		if (next > limit || next > length)
			break;
		at = next;
	}
	return at > 0 ? at : limit;
}

} // namespace

FileDecoder::FileDecoder(uint32 encoding)
    : fEncoding(encoding), fState(JIS_STATE_ASCII), fSawNul(false), fFailed(false)
{
}

void FileDecoder::Decode(const char* data, size_t length, std::string* out)
{
	if (fEncoding == 0) {
		DecodeUtf8(data, length, false, out);
		return;
	}
	fKept.append(data, length);
	DecodeEncoded(false, out);
}

void FileDecoder::Finish(std::string* out)
{
	if (fEncoding == 0)
		DecodeUtf8(nullptr, 0, true, out);
	else
		DecodeEncoded(true, out);
}

void FileDecoder::DecodeUtf8(const char* data, size_t length, bool final, std::string* out)
{
	// A character that the last block left unfinished is finished with this block's bytes.
	std::string joined;
	if (!fKept.empty()) {
		joined.swap(fKept);
		joined.append(data, length);
		data = joined.data();
		length = joined.size();
	}

	const uint8* bytes = reinterpret_cast<const uint8*>(data);
	size_t at = 0;
	while (at < length) {
		size_t run = at;
		while (run < length && bytes[run] < 0x80 && bytes[run] != 0)
			run++;
		out->append(data + at, run - at);
		at = run;
		if (at == length)
			break;
		if (bytes[at] == 0) {
			fSawNul = true;
			out->push_back(kSubstitute);
			at++;
			continue;
		}
		int sequence = utf8_sequence_length(bytes + at, length - at);
		if (sequence < 0 && !final) {
			fKept.assign(data + at, length - at);
			return;
		}
		if (sequence <= 0) {
			// One substitute for each byte that starts no character; a character that the
			// end of the file cuts short is one as a whole.
			out->push_back(kSubstitute);
			at += sequence < 0 ? length - at : 1;
			continue;
		}
		out->append(data + at, size_t(sequence));
		at += size_t(sequence);
	}
}

void FileDecoder::DecodeEncoded(bool final, std::string* out)
{
	const char* data = fKept.data();
	size_t length = fKept.size();
	size_t done = ConvertLines(data, length, out);

	size_t rest = length - done;
	if (final) {
		if (rest > 0)
			Convert(data + done, rest, &fState, out);
		done = length;
	} else if (rest > kLongestPiece) {
		size_t piece = boundary_before(fEncoding, data + done, rest, kLongestPiece, fState);
		Convert(data + done, piece, &fState, out);
		done += piece;
	}
	fKept.erase(0, done);
}

size_t FileDecoder::ConvertLines(const char* data, size_t length, std::string* out)
{
	if (fEncoding != B_JIS_CONVERSION) {
		// A line end is never part of a character of the stateless encodings: everything up
		// to the last one goes in one call.
		const void* last = memrchr(data, '\n', length);
		if (last == nullptr)
			return 0;
		size_t count = size_t(static_cast<const char*>(last) - data) + 1;
		int32 state = 0;
		Convert(data, count, &state, out);
		return count;
	}

	size_t done = 0;
	while (done < length) {
		const void* end = memchr(data + done, '\n', length - done);
		if (end == nullptr)
			break;
		size_t count = size_t(static_cast<const char*>(end) - (data + done)) + 1;
		Convert(data + done, count, &fState, out);
		// Each line starts in the initial state.
		fState = JIS_STATE_ASCII;
		done += count;
	}
	return done;
}

void FileDecoder::Convert(const char* data, size_t length, int32* state, std::string* out)
{
	size_t start = out->size();
	size_t written = 0;
	while (length > 0) {
		// No character of these encodings takes more than three times its bytes in UTF-8.
		size_t space = 3 * length + 16;
		out->resize(start + written + space);
		int32 consumed = int32(length);
		int32 produced = int32(space);
		(void)convert_to_utf8(fEncoding, data, &consumed, out->data() + start + written, &produced,
		                      state, kSubstitute); // the consumed length tells all
		written += size_t(produced);
		if (consumed <= 0) {
			// The system's converter cannot read this encoding at all.
			fFailed = true;
			break;
		}
		data += consumed;
		length -= size_t(consumed);
	}
	out->resize(start + written);
	ReplaceNuls(out, start);
}

void FileDecoder::ReplaceNuls(std::string* out, size_t from)
{
	for (size_t at = from; at < out->size(); at++) {
		char* found = static_cast<char*>(memchr(out->data() + at, 0, out->size() - at));
		if (found == nullptr)
			return;
		*found = kSubstitute;
		fSawNul = true;
		at = size_t(found - out->data());
	}
}
