/*
 * Keeps a text, its selection and its style runs, and records display operations as they change.
 * Program edits (SetText, Insert) go through ReplaceText, then move the caret and call
 * TextChanged. Input from the display goes through ApplyTypedText, which compares it with the old
 * text to find what was added and trims that to the first line and the byte limit. Runs store only
 * a start offset and reach to the next run, so they must stay in offset order with the first at 0.
 * Most operations go to OpTarget, which for an embedded view is the enclosing control.
 */
#include "platform/interface/TextView.h"

#include <algorithm>
#include <cstring>

#include "platform/interface/Window.h"
#include "platform/support/Utf8Characters.h"

namespace {

// The largest length <= limit that does not cut a UTF-8 character of text in two.
int32 character_boundary(const char* text, int32 length, int32 limit)
{
	// Also keeps a negative limit from turning into a huge size_t below.
	if (limit <= 0)
		return 0;
	return int32(utf8_boundary_before(text, size_t(length), size_t(limit)));
}

bool same_style(const TextRun& a, const TextRun& b)
{
	// Offsets are left out on purpose: neighbouring runs that look the same can be merged.
	return a.font == b.font && a.color == b.color;
}

// The length of text's first line: up to its first line feed, without a carriage return right
// before it.
int32 first_line_length(const char* text, int32 length)
{
	// The search is bounded by length, so the text needs no terminator. For "ab\r\ncd" the feed is
	// at 3 and the result is 2.
	const void* feed = memchr(text, '\n', size_t(length));
	if (feed == nullptr)
		return length;
	int32 end = int32(static_cast<const char*>(feed) - text);
	if (end > 0 && text[end - 1] == '\r')
		end--;
	return end;
}

// Input of a single line that holds a line feed (a paste of several lines): what it added lies
// between the part it shares with the start of the old text and the part it shares with its
// end, which does not reach before the caret, where the addition ends. The addition keeps its
// first line. Returns the caret after it.
int32 keep_first_line_of_input(const std::string& old, std::string* typed, int32 caret)
{
	int32 oldLength = int32(old.size());
	int32 newLength = int32(typed->size());
	// A missing or impossible caret is taken as the end of the input.
	if (caret < 0 || caret > newLength)
		caret = newLength;
	int32 prefix = 0;
	// Stopping at the caret keeps text after it out of the prefix. With old "ab", typed "aX\nYb"
	// and caret 4, the prefix is "a", the suffix "b" and the addition "X\nY"; the result is "aXb"
	// with the caret at 2.
	while (prefix < oldLength && prefix < caret && old[size_t(prefix)] == (*typed)[size_t(prefix)])
		prefix++;
	// Two characters can share their first byte. Stepping back to the start of the character keeps
	// it whole.
	while (prefix > 0 && prefix < newLength &&
	       is_utf8_continuation(uint8((*typed)[size_t(prefix)])))
		prefix--;
	int32 suffix = 0;
	while (suffix < oldLength - prefix && suffix < newLength - caret &&
	       old[size_t(oldLength - 1 - suffix)] == (*typed)[size_t(newLength - 1 - suffix)])
		suffix++;
	// Likewise, the suffix must not begin in the middle of a character.
	while (suffix > 0 && is_utf8_continuation(uint8((*typed)[size_t(newLength - suffix)])))
		suffix--;
	const char* added = typed->data() + prefix;
	int32 kept = first_line_length(added, newLength - prefix - suffix);
	std::string result = typed->substr(0, size_t(prefix));
	result.append(added, size_t(kept));
	result.append(*typed, size_t(newLength - suffix), std::string::npos);
	*typed = std::move(result);
	return prefix + kept;
}

} // namespace

BTextView::BTextView(BRect frame, const char* name, BRect textRect, uint32 resizingMode,
                     uint32 flags)
    : BView(frame, name, resizingMode, flags), fTextRect(textRect)
{
	// The run list starts with one run at offset 0 in the view's font. Other methods take
	// fRuns.front() without a check, so the list must never become empty.
	TextRun run;
	GetFont(&run.font);
	fRuns.push_back(run);
}

BTextView::~BTextView() = default;

void BTextView::SetText(const char* text)
{
	SetText(text, text != nullptr ? int32(strlen(text)) : 0);
}

void BTextView::SetText(const char* text, int32 length)
{
	AssertLocked();
	// A null text counts as empty and a negative length as 0.
	length = text != nullptr ? std::max(length, int32(0)) : 0;
	if (fSingleLine && text != nullptr)
		length = first_line_length(text, length);
	BString newText = text != nullptr ? BString(text, length) : BString();
	ReplaceText(std::move(newText));
	// Set after ReplaceText, because TextLength() must be that of the new text. The display also
	// gets the text before a selection that refers to it.
	fSelStart = fSelEnd = TextLength();
	RecordOp(display_op::TextSelection{OpTarget(), fSelStart, fSelEnd});
	// Called even when the new text equals the old one, so an override that calls SetText again
	// would recurse.
	TextChanged();
}

void BTextView::Insert(const char* text)
{
	AssertLocked();
	if (text == nullptr)
		return;
	const std::string& old = fText.Std();
	int32 insertLength = int32(strlen(text));
	if (fSingleLine)
		insertLength = first_line_length(text, insertLength);
	if (fMaxBytes > 0) {
		// The selected bytes are about to go, so they count as room: with a limit of 10, a text of
		// 8 and 3 selected, 10 - (8 - 3) = 5 bytes fit. SetText may have exceeded the limit; room
		// is then possibly negative and nothing is inserted, but the selection is still removed.
		int32 room = fMaxBytes - (TextLength() - (fSelEnd - fSelStart));
		insertLength = character_boundary(text, insertLength, room);
	}
	std::string result = old.substr(0, size_t(fSelStart));
	result.append(text, size_t(insertLength));
	result.append(old.substr(size_t(fSelEnd)));
	// Worked out from the old selection and the trimmed length, before the text is replaced.
	int32 caret = fSelStart + insertLength;
	ReplaceText(BString(result));
	fSelStart = fSelEnd = caret;
	RecordOp(display_op::TextSelection{OpTarget(), fSelStart, fSelEnd});
	TextChanged();
}

void BTextView::Select(int32 start, int32 finish)
{
	AssertLocked();
	// Offsets outside the text are moved to its ends, and a finish before start becomes start:
	// Select(5, 2) puts the caret at 5 in a text that long.
	start = std::clamp(start, int32(0), TextLength());
	finish = std::clamp(finish, start, TextLength());
	if (start == fSelStart && finish == fSelEnd)
		return;
	fSelStart = start;
	fSelEnd = finish;
	RecordOp(display_op::TextSelection{OpTarget(), fSelStart, fSelEnd});
}

void BTextView::SelectAll()
{
	Select(0, TextLength());
}

void BTextView::GetSelection(int32* start, int32* finish) const
{
	if (start != nullptr)
		*start = fSelStart;
	if (finish != nullptr)
		*finish = fSelEnd;
}

void BTextView::SetMaxBytes(int32 maxBytes)
{
	AssertLocked();
	// Zero or less means no limit. Text that is already longer is not cut here.
	fMaxBytes = std::max(maxBytes, int32(0));
	RecordOp(display_op::TextMaxBytes{OpTarget(), fMaxBytes});
}

void BTextView::MakeEditable(bool editable)
{
	AssertLocked();
	if (editable == fEditable)
		return;
	fEditable = editable;
	RecordOp(display_op::TextEditable{OpTarget(), fEditable});
}

void BTextView::SetStylable(bool stylable)
{
	AssertLocked();
	if (stylable == fStylable)
		return;
	fStylable = stylable;
	// The runs go along with the flag, so the display gets both in one operation.
	RecordOp(display_op::TextStyle{OpTarget(), fStylable, fRuns});
}

void BTextView::SetFontAndColor(int32 start, int32 finish, const BFont* font, uint32 mode,
                                const rgb_color* color)
{
	AssertLocked();
	// A view that is not stylable has one style for its whole text, so the given range is ignored.
	if (!fStylable) {
		start = 0;
		finish = TextLength();
	}
	start = std::clamp(start, int32(0), TextLength());
	finish = std::clamp(finish, start, TextLength());
	if (start == finish && fStylable)
		return;
	if (start == finish) {
		// An empty text that is not stylable: the style is the one new text gets.
		if (font != nullptr)
			fRuns[0].font.Apply(*font, mode);
		if (color != nullptr)
			fRuns[0].color = *color;
	} else {
		// Splitting at both ends makes each run lie wholly inside or outside the range. With one
		// run over 10 bytes and the range 3 to 6, the runs start at 0, 3 and 6, and only the
		// middle one changes.
		SplitRunAt(start);
		SplitRunAt(finish);
		for (TextRun& run : fRuns) {
			if (run.offset < start || run.offset >= finish)
				continue;
			if (font != nullptr)
				run.font.Apply(*font, mode);
			if (color != nullptr)
				run.color = *color;
		}
		// Undoes splits that turned out to make no difference and joins the range to neighbours it
		// now matches.
		NormalizeRuns();
	}
	RecordOp(display_op::TextStyle{OpTarget(), fStylable, fRuns});
}

void BTextView::SetFontAndColor(const BFont* font, uint32 mode, const rgb_color* color)
{
	SetFontAndColor(0, TextLength(), font, mode, color);
}

void BTextView::GetFontAndColor(int32 offset, BFont* font, rgb_color* color) const
{
	// Finds the last run that starts at or before offset. With runs at 0, 3 and 6, offset 4 gives
	// the run at 3; a negative offset gives the first run.
	const TextRun* found = &fRuns.front();
	for (const TextRun& run : fRuns) {
		if (run.offset > offset)
			break;
		found = &run;
	}
	if (font != nullptr)
		*font = found->font;
	if (color != nullptr)
		*color = found->color;
}

void BTextView::SetFont(const BFont* font, uint32 mask)
{
	BView::SetFont(font, mask);
	if (font == nullptr)
		return;
	// Each run has its own copy of the font, so changing the view's font alone would not reach
	// them. Attributes outside mask keep their differences between runs.
	for (TextRun& run : fRuns)
		run.font.Apply(*font, mask);
	NormalizeRuns();
	RecordOp(display_op::TextStyle{OpTarget(), fStylable, fRuns});
}

void BTextView::ApplyTypedText(const char* text, int32 selectionStart, int32 selectionEnd)
{
	AssertLocked();
	// A reference to fText's own string: it must not be used as the old text once fText is
	// assigned below.
	const std::string& old = fText.Std();
	std::string typed = text != nullptr ? text : "";
	// A paste of several lines into one line: the rest goes, and the display hears so below.
	int32 lineCaret = -1;
	if (fSingleLine && typed.find('\n') != std::string::npos)
		lineCaret = keep_first_line_of_input(old, &typed,
		                                     selectionEnd >= 0 ? selectionEnd : selectionStart);
	// Measured after the input was reduced to one line, since typed may be shorter now.
	int32 oldLength = int32(old.size());
	int32 newLength = int32(typed.size());

	// What changed: the bytes between the common beginning and the common end, on character
	// boundaries, so that a cut never splits a character.
	int32 prefix = 0;
	while (prefix < oldLength && prefix < newLength && old[size_t(prefix)] == typed[size_t(prefix)])
		prefix++;
	while (prefix > 0 && prefix < newLength && is_utf8_continuation(uint8(typed[size_t(prefix)])))
		prefix--;
	int32 suffix = 0;
	// The bounds keep prefix and suffix from overlapping. For old "aa" and typed "aaa" the prefix
	// takes both old bytes, so the suffix is 0 and the last "a" is the addition.
	while (suffix < oldLength - prefix && suffix < newLength - prefix &&
	       old[size_t(oldLength - 1 - suffix)] == typed[size_t(newLength - 1 - suffix)])
		suffix++;
	while (suffix > 0 && is_utf8_continuation(uint8(typed[size_t(newLength - suffix)])))
		suffix--;

	bool cut = false;
	int32 caret = -1;
	if (fMaxBytes > 0 && newLength > fMaxBytes) {
		// This comes to prefix + suffix, the old bytes that stay. With a limit of 5, old "abcd"
		// and typed "abXYZcd", 4 bytes stay and there is room for 1: the result is "abXcd" with
		// the caret at 3.
		int32 kept = oldLength - (oldLength - prefix - suffix);
		int32 room = std::max(fMaxBytes - kept, int32(0));
		const char* inserted = typed.data() + prefix;
		int32 insertedLength = newLength - prefix - suffix;
		int32 allowed = character_boundary(inserted, insertedLength, room);
		std::string result = old.substr(0, size_t(prefix));
		result.append(inserted, size_t(allowed));
		result.append(old.substr(size_t(oldLength - suffix)));
		typed = result;
		caret = prefix + allowed;
		cut = true;
	}
	// Input of several lines was shortened, so the display must be corrected even if the byte
	// limit did not apply. A caret set by the limit wins, as it belongs to the shorter text.
	if (lineCaret >= 0) {
		cut = true;
		if (caret < 0)
			caret = lineCaret;
		if (BString(typed) == fText) {
			// Only a line feed was added: nothing changes but what the display shows.
			RecordOp(display_op::TextChange{OpTarget(), fText});
			fSelStart = fSelEnd = caret;
			RecordOp(display_op::TextSelection{OpTarget(), fSelStart, fSelEnd});
			return;
		}
	}

	if (BString(typed) != fText) {
		fText = BString(typed);
		if (fRuns.size() > 1 || fStylable) {
			// Typed text takes the style of the first run; a stylable view keeps one run.
			TextRun first = fRuns.front();
			fRuns.assign(1, first);
			RecordOp(display_op::TextStyle{OpTarget(), fStylable, fRuns});
		}
		// The display shows what the user typed; it hears back only when the limit cut it.
		if (cut)
			RecordOp(display_op::TextChange{OpTarget(), fText});
		// After a cut the reported selection refers to text that was not kept, so the computed
		// caret replaces it.
		if (caret >= 0) {
			fSelStart = fSelEnd = caret;
			RecordOp(display_op::TextSelection{OpTarget(), fSelStart, fSelEnd});
		} else if (selectionStart >= 0) {
			fSelStart = std::clamp(selectionStart, int32(0), TextLength());
			// A negative end means a plain caret at the start position.
			fSelEnd = std::clamp(selectionEnd < 0 ? selectionStart : selectionEnd, fSelStart,
			                     TextLength());
		} else {
			// No selection was reported: the old one stays, pulled back if the text became
			// shorter.
			fSelStart = std::min(fSelStart, TextLength());
			fSelEnd = std::min(fSelEnd, TextLength());
		}
		TextChanged();
		return;
	}
	if (selectionStart >= 0) {
		fSelStart = std::clamp(selectionStart, int32(0), TextLength());
		fSelEnd =
		    std::clamp(selectionEnd < 0 ? selectionStart : selectionEnd, fSelStart, TextLength());
	}
}

void BTextView::DescribeState(ViewState* state) const
{
	BView::DescribeState(state);
	state->text = fText;
	state->maxBytes = fMaxBytes;
	state->editable = fEditable;
	state->stylable = fStylable;
	state->runs = fRuns;
	state->selectionStart = fSelStart;
	state->selectionEnd = fSelEnd;
}

void BTextView::FallbackPreferredSize(float* width, float* height)
{
	// Every line, wrapped at the view's width, at the height of the largest font and a little
	// spacing.
	constexpr float kLineSpacing = 4.0f;
	// At least 1, because the line width is divided by it below.
	const float wrapWidth = std::max(1.0f, Frame().Width());
	float largest = fRuns.empty() ? BFont().Size() : 0;
	for (const TextRun& run : fRuns)
		largest = std::max(largest, run.font.Size());
	BFont font;
	GetFont(&font);
	int32 lines = 0;
	float widest = 0;
	const char* start = fText.String();
	// Runs once per line, including the last one without a feed, so an empty text still counts as
	// one line.
	while (true) {
		const char* end = strchr(start, '\n');
		const int32 length = end != nullptr ? int32(end - start) : int32(strlen(start));
		const float lineWidth = font.StringWidth(start, length);
		widest = std::max(widest, std::min(lineWidth, wrapWidth));
		lines += std::max(int32(1), int32(lineWidth / wrapWidth) + 1);
		if (end == nullptr)
			break;
		start = end + 1;
	}
	*width = widest;
	*height = lines * (std::max(largest, font.Size()) + kLineSpacing) - 1;
}

void BTextView::TextChanged()
{
	if (fOnChange)
		fOnChange();
}

bool BTextView::HandleScripting(BMessage* message, const char* property)
{
	if (strcmp(property, "Text") != 0)
		return BView::HandleScripting(message, property);
	if (message->what == B_GET_PROPERTY) {
		BMessage result;
		(void)result.AddString("result", fText);
		ReplyScripting(message, B_OK, &result);
		return true;
	}
	if (message->what == B_SET_PROPERTY) {
		const char* text = nullptr;
		if (message->FindString("data", &text) != B_OK) {
			ReplyScripting(message, B_BAD_VALUE);
			return true;
		}
		ApplyTypedText(text);
		// ApplyTypedText assumes the display already shows what was typed. Scripted text did not
		// come from there, so it has to be sent.
		RecordOp(display_op::TextChange{OpTarget(), fText});
		ReplyScripting(message, B_OK);
		return true;
	}
	return false;
}

// Swaps the text and goes back to a single run with the first run's style. It leaves the selection
// alone and does not call TextChanged; callers do both afterwards, or the selection could point
// past the new end.
void BTextView::ReplaceText(BString text)
{
	// The same text with several runs still goes on, because replacing the text also resets its
	// styles.
	if (text == fText && fRuns.size() == 1)
		return;
	fText = std::move(text);
	TextRun first = fRuns.front();
	first.offset = 0;
	fRuns.assign(1, first);
	RecordOp(display_op::TextChange{OpTarget(), fText});
	if (fStylable)
		RecordOp(display_op::TextStyle{OpTarget(), fStylable, fRuns});
}

void BTextView::SplitRunAt(int32 offset)
{
	// A run already starts at 0, and one starting at the end would cover no bytes.
	if (offset <= 0 || offset >= TextLength())
		return;
	for (size_t i = 0; i < fRuns.size(); i++) {
		if (fRuns[i].offset == offset)
			return;
		bool last = i + 1 == fRuns.size();
		// Run i covers the offset, since the next one starts after it. The copy goes right behind
		// it, which keeps the order and the look of the text unchanged.
		if (last || fRuns[i + 1].offset > offset) {
			TextRun split = fRuns[i];
			split.offset = offset;
			fRuns.insert(fRuns.begin() + int32(i) + 1, split);
			return;
		}
	}
}

void BTextView::NormalizeRuns()
{
	std::vector<TextRun> merged;
	for (const TextRun& run : fRuns) {
		// A run reaches to the start of the next, so dropping this one extends the run before it
		// over its bytes.
		if (!merged.empty() && same_style(merged.back(), run))
			continue;
		merged.push_back(run);
	}
	fRuns.swap(merged);
}
