#pragma once

// BStringView: a view that shows one line of text that the user cannot edit, such as a status
// line. Its text may also be announced: handed to assistive technologies (screen readers) to
// present, and kept as the view's accessible text until the next announcement, so that a text
// that changes many times a second reaches them only when it says something final. Touched only
// with its window locked.

#include "platform/interface/View.h"
#include "platform/support/String.h"

class BStringView : public BView {
public:
	BStringView(BRect frame, const char* name, const char* text,
	            uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP, uint32 flags = B_WILL_DRAW);
	~BStringView() override;

	// Shows the text; with `announce`, assistive technologies are given it too.
	void SetText(const char* text, bool announce = false);
	const char* Text() const { return fText.String(); }
	// The text last announced (empty when none was).
	const char* AnnouncedText() const { return fAnnounced.String(); }

	ViewKind Kind() const override { return ViewKind::StringView; }
	void DescribeState(ViewState* state) const override;

protected:
	void FallbackPreferredSize(float* width, float* height) override;
	// "Text" answers the text shown; it is read only, as it is for the user.
	bool HandleScripting(BMessage* message, const char* property) override;

private:
	BString fText;
	BString fAnnounced;
};
