#pragma once

// FileFilterView: the search window's "Files:" field, which holds the file-name patterns of the
// next search, and beside it the message for a pattern that cannot be used. Part of the
// window's panel; touched only with the window locked, like every view.

#include "platform/interface/View.h"

class BMessage;
class BTextControl;
class BTextView;

class FileFilterView : public BView {
public:
	// Takes ownership of the field's modification message.
	FileFilterView(BRect frame, uint32 resizingMode, BMessage* modification);
	~FileFilterView() override;

	BTextControl* Field() const { return fField; }
	const char* Text() const;
	void SetText(const char* text);
	void SetEnabled(bool enabled);

	// Checks the field's patterns. A malformed one shows its message beside the field and
	// returns false; the field's text is left as it is.
	bool CheckPatterns();
	// The message shown, or "" when there is none.
	const char* Message() const;
	void ClearMessage();

	void GetPreferredSize(float* width, float* height) override;
	void FrameResized(float width, float height) override;

private:
	void ShowMessage(const char* text);
	void LayoutChildren();

	BTextControl* fField;
	// Attached beside the field only while it has something to say; owned here otherwise.
	BTextView* fMessage;
};
