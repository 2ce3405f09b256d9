/*
 * Sizes a menu bar when it is attached to a window and describes its items to the display.
 * Attaching takes the preferred size as it is at that moment, so items already in the bar count
 * towards it. The item labels feed both the size query and the local estimate.
 */
#include "platform/interface/MenuBar.h"

#include "platform/interface/Window.h"

namespace {

// Space around a menu's label in the bar.
constexpr float kItemPadding = 16.0f;
constexpr float kBarPadding = 8.0f;

} // namespace

BMenuBar::BMenuBar(BRect frame, const char* name, uint32 resizingMode, menu_layout layout,
                   bool resizeToFit)
    : BMenu(frame, name, resizingMode, B_WILL_DRAW | B_FRAME_EVENTS, layout),
      fResizeToFit(resizeToFit)
{
}

BMenuBar::~BMenuBar() = default;

void BMenuBar::AttachedToWindow()
{
	BMenu::AttachedToWindow();
	if (!fResizeToFit)
		return;
	float width = 0;
	float height = 0;
	GetPreferredSize(&width, &height);
	// A bar that follows both edges spans its parent.
	if ((ResizingMode() & B_FOLLOW_LEFT_RIGHT) == B_FOLLOW_LEFT_RIGHT) {
		BRect parentBounds = Parent() != nullptr ? Parent()->Bounds() : Window()->Bounds();
		// Only the width is replaced; the preferred height stays. In a parent 800 wide, a bar
		// whose left edge is at 10 becomes 790 wide.
		width = parentBounds.Width() - Frame().left;
	}
	ResizeTo(width, height);
}

void BMenuBar::FallbackPreferredSize(float* width, float* height)
{
	BFont font;
	GetFont(&font);
	// Labels 30 and 40 wide give 30 + 16 + 40 + 16 = 102.
	float total = 0;
	for (int32 i = 0; i < CountItems(); i++)
		total += font.StringWidth(ItemAt(i)->Label()) + kItemPadding;
	*width = total;
	*height = font.Size() + kBarPadding;
}

void BMenuBar::FillSizeQuery(SizeQuery* query) const
{
	BMenu::FillSizeQuery(query);
	for (int32 i = 0; i < CountItems(); i++)
		query->itemLabels.push_back(ItemAt(i)->Label());
}

void BMenuBar::DescribeTree(std::vector<DisplayOp>* ops, int32 index) const
{
	BMenu::DescribeTree(ops, index);
	DescribeItems(ops);
}
