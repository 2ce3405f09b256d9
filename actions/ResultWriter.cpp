/*
 * Turns the rows of a snapshot into plain text, CSV or JSON and writes them to a file descriptor
 * that the caller opens and closes. WriteTo walks the rows in order and hands each to the
 * FormatWriter made for the format; a line row belongs to the file row before it, so the order
 * matters. The writers put their bytes into a shared Sink, which gathers them and keeps the first
 * write error. That is why no writer checks for errors: WriteTo asks the Sink now and then and at
 * the end.
 */
#include "actions/ResultWriter.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>
#include <string>
#include <string_view>

#include "actions/ResultSnapshot.h"
#include "platform/textencoding/Utf8Sequence.h"

namespace {

using RowKind = ResultSnapshot::RowKind;

// The size that sets off a flush, not a limit: one long row can take the buffer past it.
constexpr size_t kBufferSize = 256 * 1024;
// Cancelling, errors and progress are looked at once in this many rows; with 40000 rows that is at
// rows 16384 and 32768, and then after the last row.
constexpr size_t kProgressRows = 16384;

// Collects the output and writes it to the descriptor in large pieces; the first failure is
// kept and ends the writing.
class Sink {
public:
	explicit Sink(int fd) : fFd(fd) { fBuffer.reserve(kBufferSize); }

	void Append(std::string_view bytes)
	{
		fBuffer.append(bytes);
		if (fBuffer.size() >= kBufferSize)
			Flush();
	}
	void Append(char byte) { fBuffer.push_back(byte); }
	// Bytes added here or through the single-byte Append do not set off a flush; they wait for the
	// next Append of a string or for the final Flush.
	std::string& Buffer() { return fBuffer; }

	status_t Flush()
	{
		size_t written = 0;
		// write may take only a part of the bytes, so the loop goes on from where it stopped, and
		// a call interrupted by a signal is repeated.
		while (fStatus == B_OK && written < fBuffer.size()) {
			ssize_t result = write(fFd, fBuffer.data() + written, fBuffer.size() - written);
			if (result < 0 && errno == EINTR)
				continue;
			// A write that takes nothing counts as an error, since repeating it could go on
			// forever.
			if (result <= 0)
				fStatus = result < 0 ? B_FROM_POSIX_ERROR(errno) : B_IO_ERROR;
			else
				written += size_t(result);
		}
		// After a failure the bytes are dropped too, which keeps the buffer from growing while
		// more rows are formatted before the next status check.
		fBuffer.clear();
		return fStatus;
	}
	status_t Status() const { return fStatus; }

private:
	int fFd;
	std::string fBuffer;
	status_t fStatus = B_OK;
};

// A line of grep as the list holds it: "12:text" (a matching line), "12-text" (a line around a
// match), or a remark without a number ("Binary file matches").
struct GrepLine {
	std::string_view number; // empty for a remark
	char separator = ':';
	std::string_view text;
};

GrepLine parse_line(std::string_view row)
{
	GrepLine line;
	line.text = row;
	size_t digits = 0;
	while (digits < row.size() && isdigit(static_cast<unsigned char>(row[digits])) != 0)
		digits++;
	// Digits need a ':' or '-' right after them to be a line number: "12:a:b" gives number "12"
	// and text "a:b", while "12 files" stays whole as a remark.
	if (digits == 0 || digits >= row.size() || (row[digits] != ':' && row[digits] != '-'))
		return line;
	line.number = row.substr(0, digits);
	line.separator = row[digits];
	line.text = row.substr(digits + 1);
	return line;
}

// The length of the UTF-8 character at the start of the bytes, 0 for a byte that starts none.
size_t character_length(std::string_view bytes, size_t at)
{
	int length =
	    utf8_sequence_length(reinterpret_cast<const uint8*>(bytes.data() + at), bytes.size() - at);
	// Callers must test for 0 before adding the length to their position, or they would stay on
	// the same byte forever.
	return length > 0 ? size_t(length) : 0;
}

bool is_utf8(std::string_view bytes)
{
	for (size_t at = 0; at < bytes.size();) {
		if (static_cast<unsigned char>(bytes[at]) < 0x80) {
			at++;
			continue;
		}
		size_t length = character_length(bytes, at);
		if (length == 0)
			return false;
		at += length;
	}
	return true;
}

const char kHexDigits[] = "0123456789ABCDEF";

// CSV spells every byte that is not part of a UTF-8 character as \xHH, and a backslash as \\,
// so that the field reads back to the exact bytes.
std::string csv_bytes(std::string_view bytes)
{
	std::string text;
	text.reserve(bytes.size());
	for (size_t at = 0; at < bytes.size();) {
		const unsigned char byte = static_cast<unsigned char>(bytes[at]);
		// Doubling the backslash keeps text apart from spelled bytes: the four characters \x41 in
		// a line come out as \\x41.
		if (byte == '\\') {
			text += "\\\\";
			at++;
			continue;
		}
		size_t length = byte < 0x80 ? 1 : character_length(bytes, at);
		if (length == 0) {
			// The upper four bits give the first digit and the lower four the second, so a stray
			// byte 0xE9 becomes \xE9. Only that one byte is passed over, and the next may start a
			// character again.
			text += "\\x";
			text += kHexDigits[byte >> 4];
			text += kHexDigits[byte & 0xF];
			at++;
			continue;
		}
		text.append(bytes.substr(at, length));
		at += length;
	}
	return text;
}

// RFC 4180: a field with a quote, a comma or a line break is quoted, its quotes doubled.
void append_csv_field(Sink* sink, std::string_view bytes)
{
	// Most fields are plain ASCII with nothing to spell or quote.
	if (std::all_of(bytes.begin(), bytes.end(), [](char c) {
		    return static_cast<unsigned char>(c) < 0x80 && c != '\\' && c != '"' && c != ',' &&
		           c != '\r' && c != '\n';
	    })) {
		sink->Append(bytes);
		return;
	}
	const std::string text = csv_bytes(bytes);
	// Spelling adds backslashes, letters and digits but nothing that needs quoting, so a field
	// with only an accented letter or a stray byte stays unquoted.
	if (text.find_first_of("\",\r\n") == std::string::npos) {
		sink->Append(text);
		return;
	}
	std::string& out = sink->Buffer();
	out += '"';
	// The text say "hi" becomes "say ""hi""" with the outer quotes.
	for (char c : text) {
		if (c == '"')
			out += '"';
		out += c;
	}
	out += '"';
}

// A JSON string of the bytes; a byte that is not part of a UTF-8 character reads as U+FFFD.
void append_json_string(Sink* sink, std::string_view bytes)
{
	std::string& out = sink->Buffer();
	out += '"';
	for (size_t at = 0; at < bytes.size();) {
		const unsigned char byte = static_cast<unsigned char>(bytes[at]);
		if (byte >= 0x80) {
			size_t length = character_length(bytes, at);
			if (length == 0) {
				// These are the three bytes of U+FFFD in UTF-8. Each bad byte gets its own, so two
				// in a row give two.
				out += "\xEF\xBF\xBD";
				at++;
			} else {
				out.append(bytes.substr(at, length));
				at += length;
			}
			continue;
		}
		at++;
		switch (byte) {
		case '"':
			out += "\\\"";
			break;
		case '\\':
			out += "\\\\";
			break;
		case '\n':
			out += "\\n";
			break;
		case '\r':
			out += "\\r";
			break;
		case '\t':
			out += "\\t";
			break;
		default:
			if (byte < 0x20) {
				out += "\\u00";
				out += kHexDigits[byte >> 4];
				out += kHexDigits[byte & 0xF];
			} else {
				out += char(byte);
			}
		}
	}
	out += '"';
}

std::string base64(std::string_view bytes)
{
	static const char kAlphabet[] =
	    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
	std::string text;
	// Each group of three bytes, even a begun one, takes four characters: 4 bytes need (4 + 2) / 3
	// * 4 = 8.
	text.reserve((bytes.size() + 2) / 3 * 4);
	for (size_t at = 0; at < bytes.size(); at += 3) {
		uint32 group = uint32(static_cast<unsigned char>(bytes[at])) << 16;
		if (at + 1 < bytes.size())
			group |= uint32(static_cast<unsigned char>(bytes[at + 1])) << 8;
		if (at + 2 < bytes.size())
			group |= uint32(static_cast<unsigned char>(bytes[at + 2]));
		text += kAlphabet[(group >> 18) & 63];
		text += kAlphabet[(group >> 12) & 63];
		// Bytes missing from the last group count as zero bits, and '=' stands for the characters
		// that would hold nothing else: the single byte "M" (0x4D) gives "TQ==".
		text += at + 1 < bytes.size() ? kAlphabet[(group >> 6) & 63] : '=';
		text += at + 2 < bytes.size() ? kAlphabet[group & 63] : '=';
	}
	return text;
}

// `"name": "text"`, and when the bytes are not UTF-8 also `"name_bytes": "<base64>"` with the
// exact bytes.
void append_json_member(Sink* sink, const char* name, std::string_view bytes)
{
	// The name is written without escaping, so it must be plain text with no quote or backslash,
	// as the fixed names passed here are.
	sink->Append('"');
	sink->Append(name);
	sink->Append("\": ");
	append_json_string(sink, bytes);
	if (is_utf8(bytes))
		return;
	sink->Append(", \"");
	sink->Append(name);
	sink->Append("_bytes\": \"");
	sink->Append(base64(bytes));
	sink->Append('"');
}

// One writer per format: what a file row, a line row and an error row become.
class FormatWriter {
public:
	explicit FormatWriter(Sink* sink) : fSink(sink) {}
	virtual ~FormatWriter() = default;
	virtual void Begin() {}
	virtual void File(std::string_view path) { fPath = path; }
	virtual void Line(const GrepLine& line) = 0;
	virtual void Error(std::string_view text) = 0;
	virtual void End() {}

protected:
	Sink* fSink;
	// A view into the snapshot, not a copy: the snapshot must stay unchanged while the rows are
	// written.
	std::string_view fPath;
};

// A file row prints nothing by itself here; its path is repeated in front of each of its lines.
class TextWriter : public FormatWriter {
public:
	using FormatWriter::FormatWriter;
	void Line(const GrepLine& line) override
	{
		// grep -Hn: "path:12:text", "path-12-text" around a match, "path:remark".
		fSink->Append(fPath);
		fSink->Append(line.number.empty() ? ':' : line.separator);
		if (!line.number.empty()) {
			fSink->Append(line.number);
			fSink->Append(line.separator);
		}
		fSink->Append(line.text);
		fSink->Append('\n');
	}
	void Error(std::string_view text) override
	{
		fSink->Append(text);
		fSink->Append('\n');
	}
};

// Writes a header and then one record of three fields for each line or error row. As in the text
// format, a file row only sets the path for the records after it.
class CsvWriter : public FormatWriter {
public:
	using FormatWriter::FormatWriter;
	void Begin() override { fSink->Append("path,line,text\r\n"); }
	void Line(const GrepLine& line) override
	{
		append_csv_field(fSink, fPath);
		fSink->Append(',');
		// Digits never need quoting. A remark leaves the field empty, which gives path,,text.
		fSink->Append(line.number);
		fSink->Append(',');
		append_csv_field(fSink, line.text);
		fSink->Append("\r\n");
	}
	void Error(std::string_view text) override
	{
		// No path and no line: the error row's text.
		fSink->Append(",,");
		append_csv_field(fSink, text);
		fSink->Append("\r\n");
	}
};

// Writes one array that holds an object for each file, with its lines nested inside, and an object
// for each error. Commas go before an item instead of after it, so no row needs to know whether
// another follows. A file's object stays open while its lines arrive, so CloseFile has to run
// before the next object and before the closing bracket.
class JsonWriter : public FormatWriter {
public:
	using FormatWriter::FormatWriter;
	void Begin() override { fSink->Append('['); }
	void File(std::string_view path) override
	{
		CloseFile();
		NextObject();
		fSink->Append("{");
		append_json_member(fSink, "path", path);
		fSink->Append(", \"lines\": [");
		fInFile = true;
		fFirstLine = true;
	}
	void Line(const GrepLine& line) override
	{
		// Without an open file object there is no "lines" array to put the line in.
		if (!fInFile)
			return;
		fSink->Append(fFirstLine ? "\n    {\"number\": " : ",\n    {\"number\": ");
		fFirstLine = false;
		// The number stands without quotes, as a JSON number, and a remark has null in its place.
		fSink->Append(line.number.empty() ? std::string_view("null") : line.number);
		fSink->Append(", ");
		append_json_member(fSink, "text", line.text);
		if (!line.number.empty() && line.separator == '-')
			fSink->Append(", \"context\": true");
		fSink->Append('}');
	}
	void Error(std::string_view text) override
	{
		CloseFile();
		NextObject();
		fSink->Append('{');
		append_json_member(fSink, "error", text);
		fSink->Append('}');
	}
	void End() override
	{
		CloseFile();
		// With no rows at all the output is "[]" on one line; otherwise the bracket gets a line of
		// its own.
		fSink->Append(fFirstObject ? "]\n" : "\n]\n");
	}

private:
	void NextObject()
	{
		fSink->Append(fFirstObject ? "\n  " : ",\n  ");
		fFirstObject = false;
	}
	void CloseFile()
	{
		if (!fInFile)
			return;
		// A file without lines closes its array at once, as "lines": [].
		fSink->Append(fFirstLine ? "]}" : "\n  ]}");
		fInFile = false;
	}

	bool fFirstObject = true;
	bool fInFile = false;
	bool fFirstLine = true;
};

std::unique_ptr<FormatWriter> make_writer(ResultWriter::Format format, Sink* sink)
{
	switch (format) {
	case ResultWriter::Format::Csv:
		return std::make_unique<CsvWriter>(sink);
	case ResultWriter::Format::Json:
		return std::make_unique<JsonWriter>(sink);
	case ResultWriter::Format::Text:
	default:
		return std::make_unique<TextWriter>(sink);
	}
}

bool ends_with_ignoring_case(std::string_view name, std::string_view suffix)
{
	if (name.size() < suffix.size())
		return false;
	name = name.substr(name.size() - suffix.size());
	for (size_t i = 0; i < suffix.size(); i++) {
		// Only the name is lowered, so the suffix must be given in lower case.
		if (tolower(static_cast<unsigned char>(name[i])) != suffix[i])
			return false;
	}
	return true;
}

} // namespace

ResultWriter::Format ResultWriter::FormatForName(const char* name, Format fallback)
{
	std::string_view text(name != nullptr ? name : "");
	for (Format format : {Format::Text, Format::Csv, Format::Json}) {
		// The dot is part of the match: "Report.CSV" is taken as CSV, while "mycsv" gives the
		// fallback, as an empty or null name does.
		if (ends_with_ignoring_case(text, std::string(".") + ExtensionOf(format)))
			return format;
	}
	return fallback;
}

const char* ResultWriter::ExtensionOf(Format format)
{
	switch (format) {
	case Format::Csv:
		return "csv";
	case Format::Json:
		return "json";
	case Format::Text:
	default:
		return "txt";
	}
}

ResultWriter::ResultWriter(const ResultSnapshot& snapshot, Format format)
    : fSnapshot(snapshot), fFormat(format)
{
}

status_t ResultWriter::WriteTo(int fd, const std::function<void(size_t)>& progress,
                               const std::atomic<bool>* cancel) const
{
	Sink sink(fd);
	std::unique_ptr<FormatWriter> writer = make_writer(fFormat, &sink);
	writer->Begin();
	const size_t count = fSnapshot.CountRows();
	for (size_t index = 0; index < count; index++) {
		if (index % kProgressRows == 0 && index > 0) {
			// Leaving here skips the final flush, though earlier rows may be written already, so
			// the caller must throw the output away, as ResultSaver::Save does with its temporary
			// file.
			if (cancel != nullptr && cancel->load())
				return B_INTERRUPTED;
			if (sink.Status() != B_OK)
				return sink.Status();
			if (progress)
				progress(index);
		}
		const std::string_view text = fSnapshot.TextAt(index);
		switch (fSnapshot.KindAt(index)) {
		case RowKind::File:
			writer->File(text);
			break;
		case RowKind::Line:
			writer->Line(parse_line(text));
			break;
		case RowKind::Error:
			writer->Error(text);
			break;
		}
	}
	writer->End();
	// Catches a cancel that came after the last check in the loop, or during a save too short to
	// have one.
	if (cancel != nullptr && cancel->load())
		return B_INTERRUPTED;
	if (progress)
		progress(count);
	// Writes what is still in the buffer, and returns an earlier error if there was one. The
	// progress call above comes first, so the full count does not yet mean that the writing
	// succeeded.
	return sink.Flush();
}
