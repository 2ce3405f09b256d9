#pragma once

// BTextView: an editable UTF-8 text with a selection, an optional byte limit, and (when
// stylable) runs of fonts and colours. Offsets and lengths are in bytes. A text view may carry
// a modification message, a copy of which is posted to its window whenever the text changes
// (SetText included); nothing is posted while none is set. Touched only with its window locked.

#include <functional>
#include <memory>
#include <vector>

#include "platform/app/Message.h"
#include "platform/interface/View.h"

class BTextView : public BView {
public:
	BTextView(BRect frame, const char* name, BRect textRect, uint32 resizingMode,
	          uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
	~BTextView() override;

	const char* Text() const { return fText.String(); }
	int32 TextLength() const { return fText.Length(); }
	void SetText(const char* text);
	void SetText(const char* text, int32 length);
	// Inserts at the start of the selection, replacing it (honours the byte limit).
	void Insert(const char* text);

	void Select(int32 start, int32 finish);
	void SelectAll();
	void GetSelection(int32* start, int32* finish) const;

	// The most bytes typed input may make the text; longer input is cut at a character
	// boundary. SetText is not limited.
	void SetMaxBytes(int32 maxBytes);
	int32 MaxBytes() const { return fMaxBytes; }
	// A single-line view (the field of a text control) holds one line: SetText and Insert keep
	// the text up to its first line feed, and typed or pasted input keeps the first line of
	// what it adds.
	void SetSingleLine(bool singleLine) { fSingleLine = singleLine; }
	void MakeEditable(bool editable = true);
	bool IsEditable() const { return fEditable; }

	void SetStylable(bool stylable);
	bool IsStylable() const { return fStylable; }
	// Applies the attributes of font that mode names, and the colour (when given), to the bytes
	// from start up to finish. Not stylable: applies to the whole text.
	void SetFontAndColor(int32 start, int32 finish, const BFont* font, uint32 mode = B_FONT_ALL,
	                     const rgb_color* color = nullptr);
	void SetFontAndColor(const BFont* font, uint32 mode = B_FONT_ALL,
	                     const rgb_color* color = nullptr);
	// The font and colour at a byte offset.
	void GetFontAndColor(int32 offset, BFont* font, rgb_color* color = nullptr) const;
	// The style runs, in offset order; the first starts at 0.
	const std::vector<TextRun>& Runs() const { return fRuns; }

	// Applies text that the user typed (input from the display): enforces the byte limit and,
	// in a single-line view, keeps the first line of what was added.
	void ApplyTypedText(const char* text, int32 selectionStart = -1, int32 selectionEnd = -1);

	// Also applies the font's attributes that mask names to all of the text.
	void SetFont(const BFont* font, uint32 mask = B_FONT_ALL) override;

	ViewKind Kind() const override { return ViewKind::TextView; }
	void DescribeState(ViewState* state) const override;

protected:
	// The preferred size is the size the text takes wrapped at the view's width (its widest
	// line, its height): the display lays it out in the real fonts of its runs; without one,
	// this estimates it from the font sizes.
	void FallbackPreferredSize(float* width, float* height) override;
	// Called after every change of the text.
	virtual void TextChanged();
	bool HandleScripting(BMessage* message, const char* property) override;

private:
	friend class BTextControl;
	void ReplaceText(BString text);
	void SplitRunAt(int32 offset);
	void NormalizeRuns();

	BString fText;
	BRect fTextRect;
	int32 fSelStart = 0;
	int32 fSelEnd = 0;
	int32 fMaxBytes = 0; // 0: no limit
	bool fSingleLine = false;
	bool fEditable = true;
	bool fStylable = false;
	std::vector<TextRun> fRuns;
	// Set by a text control that this text view is part of.
	std::function<void()> fOnChange;
};
