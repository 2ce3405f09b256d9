#pragma once

// BScrollView: a frame around a target view with optional scroll bars. The target becomes the
// scroll view's child and fills it except for the bars and the border; the scroll view's frame
// is the target's frame grown by them. Touched only with its window locked.

#include "platform/interface/View.h"

class BScrollView : public BView {
public:
	BScrollView(const char* name, BView* target, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
	            uint32 flags = 0, bool horizontal = false, bool vertical = false,
	            border_style border = B_FANCY_BORDER);
	~BScrollView() override;

	BView* Target() const { return fTarget; }
	bool HasHorizontalScrollBar() const { return fHorizontal; }
	bool HasVerticalScrollBar() const { return fVertical; }
	border_style Border() const { return fBorder; }

	ViewKind Kind() const override { return ViewKind::ScrollView; }
	void DescribeState(ViewState* state) const override;

protected:
	void FallbackPreferredSize(float* width, float* height) override;
	void FillSizeQuery(SizeQuery* query) const override;

private:
	float BorderSize() const;

	BView* fTarget;
	bool fHorizontal;
	bool fVertical;
	border_style fBorder;
};
