#pragma once

// BTextControl: a label and a one-line text field (its TextView, a child view that is part of
// the control, single-line: text set, typed, pasted or set by scripting keeps its first line). The
// control may carry a modification message, a copy of which is posted to the window whenever the
// text changes (SetText included). Touched only with its window locked.

#include "platform/interface/Control.h"
#include "platform/interface/TextView.h"

class BTextControl : public BControl {
public:
	// Takes ownership of the message (the invocation message, sent on Enter).
	BTextControl(BRect frame, const char* name, const char* label, const char* text,
	             BMessage* message, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
	             uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
	~BTextControl() override;

	BTextView* TextView() const { return fText; }
	const char* Text() const { return fText->Text(); }
	void SetText(const char* text);
	// A hint the display shows, greyed, while the field is empty. Set before the control is
	// shown.
	void SetPlaceholderText(const char* text) { fPlaceholder = text; }
	const char* PlaceholderText() const { return fPlaceholder.String(); }

	// Takes ownership; nullptr removes it.
	void SetModificationMessage(BMessage* message);
	BMessage* ModificationMessage() const { return fModificationMessage.get(); }

	void SetEnabled(bool enabled) override;
	// The text view takes the focus; the control counts as focused while it has it.
	void MakeFocus(bool focus = true) override;
	bool IsFocus() const override;
	ViewKind Kind() const override { return ViewKind::TextControl; }
	void DescribeState(ViewState* state) const override;

protected:
	void FallbackPreferredSize(float* width, float* height) override;
	bool HandleScripting(BMessage* message, const char* property) override;

private:
	void TextViewChanged();

	BTextView* fText;
	std::unique_ptr<BMessage> fModificationMessage;
	BString fPlaceholder;
};
