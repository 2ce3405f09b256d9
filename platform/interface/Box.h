#pragma once

// BBox: a panel that groups views, with a border and an optional label. Touched only with its
// window locked.

#include "platform/interface/View.h"

class BBox : public BView {
public:
	BBox(BRect frame, const char* name = nullptr,
	     uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
	     uint32 flags = B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE_JUMP,
	     border_style border = B_FANCY_BORDER);
	~BBox() override;

	border_style Border() const { return fBorder; }

	ViewKind Kind() const override { return ViewKind::Box; }
	void DescribeState(ViewState* state) const override;

private:
	border_style fBorder;
	BString fLabel;
};
