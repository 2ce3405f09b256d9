/*
 * Wraps a target view in a border and leaves room for scroll bars. The constructor derives the
 * outer frame from the target's and then makes the target a child that follows all sides;
 * FallbackPreferredSize adds the same border and bars to the target's preferred size.
 */
#include "platform/interface/ScrollView.h"

BScrollView::BScrollView(const char* name, BView* target, uint32 resizingMode, uint32 flags,
                         bool horizontal, bool vertical, border_style border)
    : BView(BRect(), name, resizingMode, flags), fTarget(target), fHorizontal(horizontal),
      fVertical(vertical), fBorder(border)
{
	// The scroll view takes the target's place: its frame grows by the border and the bars,
	// and the target moves inside.
	BRect frame = target != nullptr ? target->Frame() : BRect(0, 0, 0, 0);
	float inset = BorderSize();
	// Growing by the border moves the top left corner out, and the offset moves it back. With a
	// border of 2, a target from 10 to 109 gives 8 to 111, then 10 to 113.
	frame.InsetBy(-inset, -inset);
	frame.OffsetBy(inset, inset);
	if (fVertical)
		frame.right += B_V_SCROLL_BAR_WIDTH;
	if (fHorizontal)
		frame.bottom += B_H_SCROLL_BAR_HEIGHT;
	SetFrame(frame);
	if (fTarget == nullptr)
		return;
	// The outer frame was set while the target was not yet a child, so that step did not resize
	// it.
	fTarget->SetFrame(fTarget->Frame().OffsetToCopy(inset, inset));
	fTarget->SetResizingMode(B_FOLLOW_ALL_SIDES);
	AddChild(fTarget);
}

BScrollView::~BScrollView() = default;

void BScrollView::DescribeState(ViewState* state) const
{
	BView::DescribeState(state);
	state->border = fBorder;
	state->horizontalScrollBar = fHorizontal;
	state->verticalScrollBar = fVertical;
	state->scrollTarget = fTarget != nullptr ? fTarget->DisplayId() : 0;
}

void BScrollView::FallbackPreferredSize(float* width, float* height)
{
	float targetWidth = 0;
	float targetHeight = 0;
	if (fTarget != nullptr)
		fTarget->GetPreferredSize(&targetWidth, &targetHeight);
	// BorderSize is the width of one side, hence the doubling.
	float inset = BorderSize() * 2;
	*width = targetWidth + inset + (fVertical ? B_V_SCROLL_BAR_WIDTH : 0);
	*height = targetHeight + inset + (fHorizontal ? B_H_SCROLL_BAR_HEIGHT : 0);
}

void BScrollView::FillSizeQuery(SizeQuery* query) const
{
	BView::FillSizeQuery(query);
	if (fTarget != nullptr)
		fTarget->GetPreferredSize(&query->targetWidth, &query->targetHeight);
}

float BScrollView::BorderSize() const
{
	switch (fBorder) {
	case B_PLAIN_BORDER:
		return 1;
	case B_FANCY_BORDER:
		return 2;
	default:
		return 0;
	}
}
