/*
 * Checks how frames change when a parent view or a window is resized, how a scroll view wraps its
 * target, and where preferred sizes come from with and without a display connection. Each test
 * builds a small tree of views, resizes or measures it from the test's own thread, and compares
 * the result with worked-out rectangles. Rectangles hold edge coordinates, so a width is simply
 * right minus left.
 */
#include <gtest/gtest.h>

#include "platform/interface/Box.h"
#include "platform/interface/Button.h"
#include "platform/interface/CheckBox.h"
#include "platform/interface/MenuBar.h"
#include "platform/interface/OutlineListView.h"
#include "platform/interface/ScrollView.h"
#include "platform/interface/TextControl.h"
#include "platform/interface/View.h"
#include "tests/platform/interface/InterfaceTestSupport.h"

using namespace interface_test;

namespace {

std::string describe(BRect r)
{
	// Comparing the printed form instead of the rectangles makes a failed check show all edges, in
	// the order left, top, right, bottom.
	return testing::PrintToString(std::vector<float>{r.left, r.top, r.right, r.bottom});
}

} // namespace

// A followed right or bottom edge keeps its distance to the parent's edge. In "right moves" the
// child ends 50 short of the parent's 200, so at a parent width of 240 it ends at 190, and its
// width of 100 puts the left edge at 90. Following both sides moves only the far edge, which
// stretches the child. Centring shifts by half the change: 40 / 2 = 20 gives 70 to 170.
TEST(ViewResizeTest, ChildrenFollowTheirResizingModes)
{
	// The parent is (0, 0)-(200, 100); the child starts at (50, 20)-(150, 60). The parent then
	// grows by 40 x 20 (and in the last rows shrinks by 20 x 10).
	struct Case {
		const char* name;
		uint32 mode;
		float dw, dh;
		BRect expected;
	};
	// The last row names no vertical mode, and its top and bottom stay at 20 and 60 although the
	// parent loses 10 in height.
	const Case cases[] = {
	    {"none stays", B_FOLLOW_NONE, 40, 20, BRect(50, 20, 150, 60)},
	    {"left top stays", B_FOLLOW_LEFT | B_FOLLOW_TOP, 40, 20, BRect(50, 20, 150, 60)},
	    {"right moves", B_FOLLOW_RIGHT | B_FOLLOW_TOP, 40, 20, BRect(90, 20, 190, 60)},
	    {"bottom moves", B_FOLLOW_LEFT | B_FOLLOW_BOTTOM, 40, 20, BRect(50, 40, 150, 80)},
	    {"left right stretches", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, 40, 20,
	     BRect(50, 20, 190, 60)},
	    {"top bottom stretches", B_FOLLOW_LEFT | B_FOLLOW_TOP_BOTTOM, 40, 20,
	     BRect(50, 20, 150, 80)},
	    {"all sides", B_FOLLOW_ALL_SIDES, 40, 20, BRect(50, 20, 190, 80)},
	    {"horizontal centre", B_FOLLOW_H_CENTER | B_FOLLOW_TOP, 40, 20, BRect(70, 20, 170, 60)},
	    {"vertical centre", B_FOLLOW_LEFT | B_FOLLOW_V_CENTER, 40, 20, BRect(50, 30, 150, 70)},
	    {"right bottom", B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM, 40, 20, BRect(90, 40, 190, 80)},
	    {"all sides shrinking", B_FOLLOW_ALL_SIDES, -20, -10, BRect(50, 20, 130, 50)},
	    {"right shrinking", B_FOLLOW_RIGHT, -20, -10, BRect(30, 20, 130, 60)},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		BView parent(BRect(0, 0, 200, 100), "parent", B_FOLLOW_NONE, 0);
		auto* child = new BView(BRect(50, 20, 150, 60), "child", c.mode, 0);
		parent.AddChild(child);
		parent.ResizeBy(c.dw, c.dh);
		EXPECT_EQ(describe(child->Frame()), describe(c.expected));
		// Bounds start at (0, 0) wherever the view sits in its parent. A child that only moved
		// keeps its old bounds, while "all sides" must report the new 140 x 60.
		EXPECT_EQ(describe(child->Bounds()),
		          describe(BRect(0, 0, c.expected.Width(), c.expected.Height())));
	}
}

// The resize has to travel down a level. The top view grows by 50 x 30, the panel takes over only
// the width, and its children react to the panel's change of 50 x 0. The button moves from 60-90
// to 110-140, and the field's right edge goes from 92 to 142 while its left stays at 8.
TEST(ViewResizeTest, GrandchildrenFollowWhenTheirParentIsStretched)
{
	BView top(BRect(0, 0, 100, 100), "top", B_FOLLOW_NONE, 0);
	auto* panel = new BView(BRect(0, 0, 100, 40), "panel", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, 0);
	auto* button = new BView(BRect(60, 10, 90, 30), "button", B_FOLLOW_RIGHT | B_FOLLOW_TOP, 0);
	auto* field = new BView(BRect(8, 8, 92, 20), "field", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, 0);
	top.AddChild(panel);
	panel->AddChild(button);
	panel->AddChild(field);
	top.ResizeTo(150, 130);
	EXPECT_EQ(describe(panel->Frame()), describe(BRect(0, 0, 150, 40)));
	EXPECT_EQ(describe(button->Frame()), describe(BRect(110, 10, 140, 30)));
	EXPECT_EQ(describe(field->Frame()), describe(BRect(8, 8, 142, 20)));
	// The lookup has to go deeper than direct children, since the field sits inside the panel; an
	// unknown name gives null.
	EXPECT_EQ(top.FindView("field"), field);
	EXPECT_EQ(field->Parent(), panel);
	EXPECT_EQ(top.FindView("missing"), nullptr);
}

TEST(ViewResizeTest, WindowResizeMovesTheSearchWindowsViews)
{
	PrivateHome home;
	// The search window's arrangement: a bar across the top, a panel with a field, a check box
	// and a button, and the list in its scroll view below.
	auto* window = new BWindow(BRect(0, 0, 1, 1), "Test", B_DOCUMENT_WINDOW, 0);
	// The bar starts one unit wide, so the width of 400 checked below can only come from the
	// window: 300 after ResizeTo() and 100 more after ResizeBy().
	auto* bar = new BMenuBar(BRect(0, 0, 1, 1), "menubar");
	bar->AddItem(new BMenu("File"));
	window->AddChild(bar);
	// The window gets its starting size before the box and the scroll view join it. Added earlier,
	// they would already stretch during this call and the expected frames would no longer hold.
	window->ResizeTo(300, 200);
	auto* box = new BBox(BRect(0, 21, 300, 80), "", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
	                     B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE_JUMP, B_PLAIN_BORDER);
	window->AddChild(box);
	auto* field = new BTextControl(BRect(8, 8, 292, 30), "SearchText", nullptr, nullptr, nullptr,
	                               B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
	auto* check =
	    new BCheckBox(BRect(8, 36, 90, 52), "ShowLines", "Show Lines", nullptr, B_FOLLOW_LEFT);
	auto* button =
	    new BButton(BRect(210, 36, 292, 56), "Button", "Search", nullptr, B_FOLLOW_RIGHT);
	box->AddChild(field);
	box->AddChild(check);
	box->AddChild(button);
	auto* list = new BOutlineListView(BRect(0, 0, 40, 80), "SearchResults",
	                                  B_MULTIPLE_SELECTION_LIST, B_FOLLOW_ALL_SIDES);
	auto* scroll = new BScrollView("ScrollSearchResults", list, B_FOLLOW_ALL_SIDES,
	                               B_FULL_UPDATE_ON_RESIZE, true, true, B_NO_BORDER);
	window->AddChild(scroll);
	// The scroll view is placed by hand after it was built around its small target. 301 x 119 at
	// (0, 82) ends at 301 and 201, one past the window's 300 x 200, and the resize by 100 x 50
	// must carry that overhang along to 401 and 251.
	scroll->MoveTo(0, 82);
	scroll->ResizeTo(301, 119);

	window->ResizeBy(100, 50);
	EXPECT_EQ(bar->Frame().Width(), 400);
	EXPECT_EQ(describe(box->Frame()), describe(BRect(0, 21, 400, 80)));
	EXPECT_EQ(describe(field->Frame()), describe(BRect(8, 8, 392, 30)));
	EXPECT_EQ(describe(check->Frame()), describe(BRect(8, 36, 90, 52)));
	EXPECT_EQ(describe(button->Frame()), describe(BRect(310, 36, 392, 56)));
	EXPECT_EQ(describe(scroll->Frame()), describe(BRect(0, 82, 401, 251)));
	EXPECT_EQ(scroll->Target(), list);
	EXPECT_EQ(list->Parent(), scroll);
	EXPECT_EQ(window->FindView("SearchResults"), list);
	// Quit() also destroys the window, so there is no delete and nothing may use the window or its
	// views afterwards.
	window->Quit();
}

// The scroll view keeps the target's top left corner and grows to the right and down, by twice the
// border (1 for plain, 2 for fancy) plus the thickness of each bar. With a fancy border and a
// horizontal bar, right becomes 50 + 4 = 54 and bottom 90 + 4 plus the bar's height.
TEST(ViewResizeTest, ScrollViewWrapsItsTargetWithBarsAndBorder)
{
	struct Case {
		bool horizontal, vertical;
		border_style border;
		BRect expected;
	};
	const Case cases[] = {
	    {false, false, B_NO_BORDER, BRect(10, 10, 50, 90)},
	    {true, true, B_NO_BORDER,
	     BRect(10, 10, 50 + B_V_SCROLL_BAR_WIDTH, 90 + B_H_SCROLL_BAR_HEIGHT)},
	    {false, true, B_PLAIN_BORDER, BRect(10, 10, 52 + B_V_SCROLL_BAR_WIDTH, 92)},
	    {true, false, B_FANCY_BORDER, BRect(10, 10, 54, 94 + B_H_SCROLL_BAR_HEIGHT)},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.border);
		auto* target = new BView(BRect(10, 10, 50, 90), "target", B_FOLLOW_NONE, 0);
		BScrollView scroll("scroll", target, B_FOLLOW_ALL_SIDES, 0, c.horizontal, c.vertical,
		                   c.border);
		EXPECT_EQ(describe(scroll.Frame()), describe(c.expected));
		float inset = c.border == B_NO_BORDER ? 0 : (c.border == B_PLAIN_BORDER ? 1 : 2);
		// The target now lives in the scroll view's coordinates, so the border inset replaces its
		// old offset of (10, 10).
		EXPECT_EQ(target->Frame().LeftTop(), BPoint(inset, inset));
		float width = 0;
		float height = 0;
		scroll.GetPreferredSize(&width, &height);
		EXPECT_EQ(width, c.expected.Width());
		EXPECT_EQ(height, c.expected.Height());
	}
}

TEST(ViewResizeTest, PreferredSizesWithoutADisplayAreFixedByLabelAndFont)
{
	BButton shortLabel(BRect(0, 0, 1, 1), "b", "OK", nullptr);
	BButton longLabel(BRect(0, 0, 1, 1), "b", "A much longer label than usual", nullptr);
	float shortWidth = 0, shortHeight = 0, longWidth = 0, longHeight = 0;
	shortLabel.GetPreferredSize(&shortWidth, &shortHeight);
	longLabel.GetPreferredSize(&longWidth, &longHeight);
	// Only relations are checked, not exact sizes, so the test does not depend on particular font
	// measures.
	EXPECT_EQ(shortHeight, longHeight);
	EXPECT_GT(longWidth, shortWidth);
	// Multi-byte characters count once.
	BCheckBox ascii(BRect(0, 0, 1, 1), "c", "Show Lines", nullptr);
	// The two escaped pairs are the UTF-8 forms of accented letters. The label has 12 bytes but 10
	// characters, as many as "Show Lines", so counting bytes would make it wider.
	BCheckBox accented(BRect(0, 0, 1, 1), "c", "Sh\xc3\xb6w Lin\xc3\xa9s", nullptr);
	float asciiWidth = 0, accentedWidth = 0;
	// A caller may pass null for the side it does not need.
	ascii.GetPreferredSize(&asciiWidth, nullptr);
	accented.GetPreferredSize(&accentedWidth, nullptr);
	EXPECT_EQ(asciiWidth, accentedWidth);

	BTextControl field(BRect(0, 0, 0, 1), "SearchText", nullptr, nullptr, nullptr);
	// A text control takes only its height from the preferred size: the width of 0 must survive,
	// while the height grows from 1.
	field.ResizeToPreferred();
	EXPECT_EQ(field.Frame().Width(), 0);
	EXPECT_GT(field.Frame().Height(), 1);
}

TEST(ViewResizeTest, PreferredSizesComeFromTheDisplayWhenItAnswers)
{
	AttachedConnection connection;
	connection->fAnswerSizes = true;
	BButton button(BRect(0, 0, 1, 1), "b", "Search", nullptr);
	button.ResizeToPreferred();
	EXPECT_EQ(describe(button.Frame()), describe(BRect(0, 0, 111, 22)));
	// One query has to supply both width and height. The assertion also guards the index below.
	ASSERT_EQ(connection->fQueries.size(), 1u);
	EXPECT_EQ(connection->fQueries[0], ViewKind::Button);
}
