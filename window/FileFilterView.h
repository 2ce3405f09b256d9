#pragma once

// FileFilterView: the search window's "Files:" field, which holds the file-name patterns of the
// next search, and what is wrong with them when they cannot be used (the window shows that
// under the field). Part of the window's panel; touched only with the window locked, like every
// view.

#include "platform/interface/View.h"
#include "platform/support/String.h"

class BMessage;
class BTextControl;

class FileFilterView : public BView {
public:
	// Takes ownership of the field's modification message.
	FileFilterView(BRect frame, uint32 resizingMode, BMessage* modification);
	~FileFilterView() override;

	BTextControl* Field() const { return fField; }
	const char* Text() const;
	void SetText(const char* text);
	void SetEnabled(bool enabled);

	// Checks the field's patterns: false when one is malformed, whose message Message() then
	// gives; the field's text is left as it is.
	bool CheckPatterns();
	// What is wrong with the patterns last checked, or "" when nothing is.
	const char* Message() const { return fMessage.String(); }

	void GetPreferredSize(float* width, float* height) override;
	void FrameResized(float width, float height) override;

private:
	BTextControl* fField;
	BString fMessage;
};
