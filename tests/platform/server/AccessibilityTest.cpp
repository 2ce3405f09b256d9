// What the display gives assistive technologies (names, descriptions, a status line that
// speaks only when told to) and how it draws a row's highlighted ranges.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QImage>
#include <QLabel>
#include <QLineEdit>

#include "platform/interface/OutlineListView.h"
#include "platform/interface/ScrollView.h"
#include "platform/interface/StringItem.h"
#include "platform/interface/StringView.h"
#include "platform/interface/TextControl.h"
#include "platform/server/OutlineModel.h"
#include "platform/server/OutlineView.h"
#include "platform/server/ServerWindow.h"
#include "platform/server/StatusLabel.h"
#include "tests/platform/server/ServerTestSupport.h"

namespace {

// A field, a list and a status line, as the search window has them.
class StatusWindow : public RecordingWindow {
public:
	StatusWindow() : RecordingWindow(BRect(100, 100, 499, 349), "Status test")
	{
		fAllowQuit = false;
		fField = new BTextControl(BRect(8, 8, 391, 30), "Field", nullptr, "", nullptr);
		fField->SetAccessibleName("Search text");
		fField->SetAccessibleDescription("What to look for");
		AddChild(fField);
		fList = new BOutlineListView(BRect(0, 40, 399, 200), "List");
		fList->SetAccessibleName("Search results");
		AddChild(fList);
		fStatus = new BStringView(BRect(8, 210, 391, 230), "Status", "");
		fStatus->SetAccessibleName("Search status");
		AddChild(fStatus);
	}

	BTextControl* fField;
	BOutlineListView* fList;
	BStringView* fStatus;
};

} // namespace

TEST(AccessibilityTest, NamesDescriptionsAndAStatusLineThatSpeaksOnlyWhenAnnounced)
{
	StatusWindow* window = new StatusWindow;
	window->Show();
	ServerWindow* presenter = presenter_of(window);
	ASSERT_NE(presenter, nullptr);
	auto widget = [&](const BView* view) { return presenter->WidgetOf(view->DisplayId()); };
	ASSERT_TRUE(pump_until([&] { return widget(window->fStatus) != nullptr; }));

	auto* edit = qobject_cast<QLineEdit*>(widget(window->fField));
	ASSERT_NE(edit, nullptr);
	EXPECT_EQ(edit->accessibleName(), QStringLiteral("Search text"));
	EXPECT_EQ(edit->accessibleDescription(), QStringLiteral("What to look for"));
	EXPECT_EQ(widget(window->fList)->accessibleName(), QStringLiteral("Search results"));
	window->Change([&] { window->fList->SetAccessibleDescription("Files and their lines"); });
	ASSERT_TRUE(pump_until([&] {
		return widget(window->fList)->accessibleDescription() ==
		       QStringLiteral("Files and their lines");
	}));

	auto* status = dynamic_cast<StatusLabel*>(widget(window->fStatus));
	ASSERT_NE(status, nullptr);
	QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(status);
	ASSERT_NE(accessible, nullptr);
	EXPECT_EQ(accessible->role(), QAccessible::StatusBar);
	EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Search status"));
	ASSERT_NE(accessible->textInterface(), nullptr);

	// Counts shown on the way are drawn, but the status bar's text stays what was last
	// announced. (The events a screen reader then hears are checked through AT-SPI, which the
	// offscreen platform has not.)
	for (const char* text : {"1 file searched so far", "2 files searched so far"}) {
		window->Change([&] { window->fStatus->SetText(text); });
		ASSERT_TRUE(pump_until([&] { return status->text() == QString::fromUtf8(text); }));
	}
	EXPECT_EQ(accessible->textInterface()->text(0, -1), QString());
	EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Search status"));
	// The final figures are announced: the status bar's text changes, once.
	window->Change([&] { window->fStatus->SetText("2 files searched, 1 s", true); });
	ASSERT_TRUE(pump_until([&] { return status->AnnouncedText() == "2 files searched, 1 s"; }));
	EXPECT_EQ(status->text(), QStringLiteral("2 files searched, 1 s"));
	EXPECT_EQ(accessible->textInterface()->text(0, -1), QStringLiteral("2 files searched, 1 s"));
	EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("2 files searched, 1 s"));
	EXPECT_EQ(accessible->textInterface()->characterCount(), 21);

	// A text wider than the line is drawn cut short with an ellipsis; it stays whole for
	// everything that reads it.
	const QString whole = QStringLiteral("40 files searched, 0 matching, 0 lines, 0.2 s; 40 files "
	                                     "could not be searched: sh: 1: Syntax error");
	status->resize(status->fontMetrics().horizontalAdvance(whole) / 2, status->height());
	status->setText(whole);
	EXPECT_EQ(status->text(), whole);
	EXPECT_TRUE(status->ShownText().endsWith(QChar(0x2026))) << status->ShownText().toStdString();
	EXPECT_TRUE(whole.startsWith(status->ShownText().chopped(1)));
	status->resize(status->fontMetrics().horizontalAdvance(whole) + 20, status->height());
	EXPECT_EQ(status->ShownText(), whole);
	close_window(window);
}

TEST(AccessibilityTest, HighlightedRangesAreDrawnInTheirCharactersOnly)
{
	StatusWindow* window = new StatusWindow;
	window->Show();
	ServerWindow* presenter = presenter_of(window);
	ASSERT_NE(presenter, nullptr);
	// The same text twice, once with its two matches highlighted; the ranges are bytes of the
	// UTF-8 text, the model hands the view characters.
	const char* text = "3:caf\xc3\xa9 and CAF\xc3\x89 and more";
	window->Change([&] {
		window->fList->AddItem(new BStringItem(text));
		auto* highlighted = new BStringItem(text);
		highlighted->SetHighlights(TextRanges({{2, 7}, {12, 17}}));
		window->fList->AddItem(highlighted);
	});
	auto* list = dynamic_cast<OutlineView*>(presenter->WidgetOf(window->fList->DisplayId()));
	ASSERT_NE(list, nullptr);
	OutlineModel* model = list->Model();
	ASSERT_TRUE(pump_until([&] { return model->rowCount() == 2; }));
	EXPECT_FALSE(model->data(model->index(0), OutlineModel::HighlightsRole).isValid());
	EXPECT_EQ(model->data(model->index(1), OutlineModel::HighlightsRole).value<QList<int>>(),
	          (QList<int>{2, 4, 11, 4}));

	// Drawn, the rows differ where the matches are and nowhere after them.
	const QImage image = list->viewport()->grab().toImage();
	const QRect plain = list->visualRect(model->index(0));
	const QRect marked = list->visualRect(model->index(1));
	auto differs = [&](int fromX, int toX) {
		for (int y = 0; y < plain.height(); y++) {
			for (int x = fromX; x < toX; x++) {
				if (image.pixel(x, plain.top() + y) != image.pixel(x, marked.top() + y))
					return true;
			}
		}
		return false;
	};
	const QFontMetrics metrics(list->font());
	const int matchesEnd = metrics.horizontalAdvance(QStringLiteral("3:café and CAFÉ")) + 40;
	EXPECT_TRUE(differs(0, matchesEnd));
	// The numbers before the first match are drawn alike.
	EXPECT_FALSE(differs(0, 4 + metrics.horizontalAdvance(QStringLiteral("3"))));
	close_window(window);
}

TEST(AccessibilityTest, LineNumbersStandInAColumnAndContextRowsAreDimmedWithGapsAsLines)
{
	StatusWindow* window = new StatusWindow;
	window->Show();
	ServerWindow* presenter = presenter_of(window);
	ASSERT_NE(presenter, nullptr);
	// Rows 0 and 1 as the list showed them before the column; 2 and 3 numbered; 4 and 5 the
	// same context row plain and dimmed; 6 a row with a gap above it.
	const char* texts[] = {"100:x", "1781:x", "100:x", "1781:x", "7-context", "7-context", "8:x"};
	const uint8 looks[] = {0,
	                       0,
	                       B_ROW_NUMBERED,
	                       B_ROW_NUMBERED,
	                       B_ROW_NUMBERED,
	                       B_ROW_NUMBERED | B_ROW_DIMMED,
	                       B_ROW_NUMBERED | B_ROW_GAP_ABOVE};
	window->Change([&] {
		for (size_t i = 0; i < std::size(texts); i++) {
			auto* row = new BStringItem(texts[i]);
			row->SetLook(looks[i]);
			window->fList->AddItem(row);
		}
	});
	auto* list = dynamic_cast<OutlineView*>(presenter->WidgetOf(window->fList->DisplayId()));
	ASSERT_NE(list, nullptr);
	OutlineModel* model = list->Model();
	ASSERT_TRUE(pump_until([&] { return model->rowCount() == int(std::size(texts)); }));
	EXPECT_EQ(model->WidestNumber(), 4);
	EXPECT_EQ(model->data(model->index(3), OutlineModel::NumberRole).toInt(), 4);
	EXPECT_EQ(model->data(model->index(1), OutlineModel::NumberRole).toInt(), 0);
	EXPECT_EQ(model->data(model->index(5), OutlineModel::LookRole).toInt(),
	          int(B_ROW_NUMBERED | B_ROW_DIMMED));
	// The text stays the row's text: the number column is only how it is drawn.
	EXPECT_EQ(model->data(model->index(2), Qt::DisplayRole).toString(), QStringLiteral("100:x"));

	const QImage image = list->viewport()->grab().toImage();
	const QRgb background =
	    image.pixel(image.width() - 2, list->visualRect(model->index(0)).center().y());
	auto row_rect = [&](int row) { return list->visualRect(model->index(row)); };
	// The rightmost column with ink in a row, below its top line.
	auto ink_end = [&](int row) {
		const QRect rect = row_rect(row);
		int end = -1;
		for (int y = rect.top() + 1; y <= rect.bottom(); y++) {
			for (int x = 0; x < image.width(); x++) {
				if (image.pixel(x, y) != background)
					end = std::max(end, x);
			}
		}
		return end;
	};
	auto ink = [&](int row) {
		const QRect rect = row_rect(row);
		long darkness = 0;
		for (int y = rect.top() + 1; y <= rect.bottom(); y++) {
			for (int x = 0; x < image.width(); x++)
				darkness += 255 - qGray(image.pixel(x, y));
		}
		return darkness;
	};
	// Without the column a longer number pushes the text right; in it the texts align.
	EXPECT_GT(ink_end(1), ink_end(0));
	EXPECT_EQ(ink_end(3), ink_end(2));
	// The dimmed row is drawn lighter than the same row plain.
	EXPECT_GT(ink(5), 0);
	EXPECT_LT(ink(5), ink(4));
	// The gap's line is across the row's top; the row above it has none.
	auto top_line_ink = [&](int row) {
		const int y = row_rect(row).top();
		int count = 0;
		for (int x = 0; x < image.width(); x++)
			count += image.pixel(x, y) != background ? 1 : 0;
		return count;
	};
	EXPECT_GT(top_line_ink(6), image.width() / 2);
	EXPECT_EQ(top_line_ink(5), 0);
	close_window(window);
}
