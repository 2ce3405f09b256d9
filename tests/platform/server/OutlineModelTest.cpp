// The item model behind lists: its tree always matches the rows as the window holds them (a row
// belongs to the nearest row above it with a smaller level), whatever the order of inserts and
// removals, and it stays usable with a million rows.

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScrollBar>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/interface/OutlineListView.h"
#include "platform/interface/ScrollView.h"
#include "platform/interface/StringItem.h"
#include "platform/server/OutlineModel.h"
#include "platform/server/OutlineView.h"
#include "platform/server/ServerWindow.h"
#include "tests/platform/server/ServerTestSupport.h"

namespace {

struct Row {
	const char* text;
	int32 level;
};

struct Step {
	enum Kind { Insert, Remove, Change } kind;
	int32 index;
	std::vector<Row> rows; // Insert: the rows; Change: the one new row
	int32 count = 0;       // Remove
};

struct ModelCase {
	const char* name;
	std::vector<Step> steps;
	const char* tree; // text(children),... in full-list order
};

std::deque<DisplayRow> display_rows(const std::vector<Row>& rows)
{
	std::deque<DisplayRow> result;
	for (const Row& row : rows) {
		DisplayRow display;
		display.text = row.text;
		display.level = row.level;
		display.expanded = true;
		result.push_back(display);
	}
	return result;
}

// The full list as a tree, from the model's own idea of each row's super-row.
std::string render(const OutlineModel& model, int32 parent = -1)
{
	std::string text;
	for (int32 row = 0; row < model.CountRows(); row++) {
		if (model.ParentOf(row) != parent)
			continue;
		if (!text.empty())
			text += ",";
		text += model.TextOf(row).toStdString();
		const std::string children = render(model, row);
		if (!children.empty())
			text += "(" + children + ")";
	}
	return text;
}

// The rows the view shows, in order.
std::string render_shown(const OutlineModel& model)
{
	std::string text;
	for (int row = 0; row < model.rowCount(); row++) {
		if (!text.empty())
			text += ",";
		text += model.data(model.index(row)).toString().toStdString();
	}
	return text;
}

std::vector<std::string> sWarnings;

void collect_warnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
	if (type != QtDebugMsg && type != QtInfoMsg)
		sWarnings.push_back(message.toStdString());
}

} // namespace

TEST(OutlineModelTest, TreeFollowsTheRowsThroughInsertsAndRemovals)
{
	const ModelCase cases[] = {
	    {"files appended with their lines",
	     {{Step::Insert, 0, {{"F1", 0}, {"a", 1}, {"b", 1}, {"F2", 0}, {"c", 1}}}},
	     "F1(a,b),F2(c)"},
	    {"lines added one by one right under their file, last first",
	     {{Step::Insert, 0, {{"F1", 0}}},
	      {Step::Insert, 1, {{"b", 1}}},
	      {Step::Insert, 1, {{"a", 1}}},
	      {Step::Insert, 3, {{"F2", 0}}}},
	     "F1(a,b),F2"},
	    {"a top row inserted between a file and its lines takes the lines",
	     {{Step::Insert, 0, {{"F1", 0}, {"a", 1}, {"b", 1}}}, {Step::Insert, 1, {{"X", 0}}}},
	     "F1,X(a,b)"},
	    {"a file removed with its lines",
	     {{Step::Insert, 0, {{"F1", 0}, {"a", 1}, {"F2", 0}, {"b", 1}}}, {Step::Remove, 0, {}, 2}},
	     "F2(b)"},
	    {"one line removed",
	     {{Step::Insert, 0, {{"F1", 0}, {"a", 1}, {"b", 1}}}, {Step::Remove, 1, {}, 1}},
	     "F1(b)"},
	    {"a file removed without its lines leaves them to the file above",
	     {{Step::Insert, 0, {{"F1", 0}, {"a", 1}, {"F2", 0}, {"b", 1}}}, {Step::Remove, 2, {}, 1}},
	     "F1(a,b)"},
	    {"a row moved to another level",
	     {{Step::Insert, 0, {{"F1", 0}, {"a", 1}, {"b", 1}}}, {Step::Change, 1, {{"a", 0}}}},
	     "F1,a(b)"},
	    {"a new text for a row",
	     {{Step::Insert, 0, {{"F1", 0}, {"a", 1}}}, {Step::Change, 1, {{"renamed", 1}}}},
	     "F1(renamed)"},
	    {"deeper outlines",
	     {{Step::Insert, 0, {{"A", 0}, {"B", 1}, {"C", 2}, {"D", 1}}},
	      {Step::Insert, 3, {{"E", 2}}},
	      {Step::Insert, 5, {{"G", 0}}}},
	     "A(B(C,E),D),G"},
	    {"a block in the middle of siblings",
	     {{Step::Insert, 0, {{"F1", 0}, {"F3", 0}}},
	      {Step::Insert, 1, {{"F2", 0}, {"x", 1}, {"y", 1}}}},
	     "F1,F2(x,y),F3"},
	    {"everything removed, then new rows",
	     {{Step::Insert, 0, {{"F1", 0}, {"a", 1}}},
	      {Step::Remove, 0, {}, 2},
	      {Step::Insert, 0, {{"F9", 0}}}},
	     "F9"},
	};

	for (const ModelCase& test : cases) {
		SCOPED_TRACE(test.name);
		OutlineModel model;
		sWarnings.clear();
		QtMessageHandler previous = qInstallMessageHandler(collect_warnings);
		{
			// Checks every signal against the model's answers before and after it.
			QAbstractItemModelTester tester(
			    &model, QAbstractItemModelTester::FailureReportingMode::Warning);
			for (const Step& step : test.steps) {
				switch (step.kind) {
				case Step::Insert:
					model.InsertRows(step.index, display_rows(step.rows));
					break;
				case Step::Remove:
					model.RemoveRows(step.index, step.count);
					break;
				case Step::Change:
					model.ChangeRow(step.index, display_rows(step.rows).front());
					break;
				}
			}
		}
		qInstallMessageHandler(previous);
		EXPECT_TRUE(sWarnings.empty()) << (sWarnings.empty() ? "" : sWarnings.front());
		EXPECT_EQ(render(model), test.tree);
		// Everything is expanded here, so every row is shown.
		EXPECT_EQ(model.rowCount(), model.CountRows());
		// Full-list indices and model indices name the same rows.
		for (int32 i = 0; i < model.CountRows(); i++) {
			EXPECT_EQ(model.FullIndexOf(model.IndexOf(i)), i);
		}
	}
}

TEST(OutlineModelTest, ShownRowsFollowTheExpandedFlags)
{
	const struct {
		const char* name;
		bool batch;                  // the changes come in one drain
		int repeat;                  // how often the changes are made
		std::vector<int32> collapse; // rows collapsed, in order
		std::vector<int32> expand;   // then rows expanded again
		const char* shown;
	} cases[] = {
	    {"nothing collapsed", false, 1, {}, {}, "F1,a,b,F2,c,F3,d"},
	    {"one file collapsed", false, 1, {0}, {}, "F1,F2,c,F3,d"},
	    {"all files collapsed", false, 1, {0, 3, 5}, {}, "F1,F2,F3"},
	    {"collapsed and opened again", false, 1, {0, 3}, {0}, "F1,a,b,F2,F3,d"},
	    {"a row without sub-rows keeps its flag only", false, 1, {1}, {}, "F1,a,b,F2,c,F3,d"},
	    {"a few in one drain", true, 1, {0, 3, 5}, {5}, "F1,F2,F3,d"},
	    // Beyond what is worth doing row by row: the shown rows are worked out once.
	    {"very many in one drain", true, 40, {0, 3}, {0}, "F1,a,b,F2,F3,d"},
	};
	for (const auto& test : cases) {
		SCOPED_TRACE(test.name);
		OutlineModel model;
		sWarnings.clear();
		QtMessageHandler previous = qInstallMessageHandler(collect_warnings);
		{
			QAbstractItemModelTester tester(
			    &model, QAbstractItemModelTester::FailureReportingMode::Warning);
			model.InsertRows(
			    0, display_rows(
			           {{"F1", 0}, {"a", 1}, {"b", 1}, {"F2", 0}, {"c", 1}, {"F3", 0}, {"d", 1}}));
			if (test.batch)
				model.BeginBatch();
			for (int i = 0; i < test.repeat; i++) {
				for (int32 row : test.collapse)
					model.SetExpanded(row, false);
				for (int32 row : test.expand)
					model.SetExpanded(row, true);
			}
			if (test.batch)
				model.EndBatch();
		}
		qInstallMessageHandler(previous);
		EXPECT_TRUE(sWarnings.empty()) << (sWarnings.empty() ? "" : sWarnings.front());
		EXPECT_EQ(render_shown(model), test.shown);
		// Shown rows map back to their full-list rows.
		for (int row = 0; row < model.rowCount(); row++) {
			const int32 full = model.FullIndexOf(model.index(row));
			EXPECT_EQ(model.TextOf(full), model.data(model.index(row)).toString());
		}
	}
}

TEST(OutlineModelTest, RowsAddedUnderACollapsedRowStayHidden)
{
	OutlineModel model;
	std::deque<DisplayRow> rows = display_rows({{"F1", 0}, {"F2", 0}});
	rows[0].expanded = false;
	model.InsertRows(0, rows);
	model.InsertRows(1, display_rows({{"a", 1}}));
	model.InsertRows(3, display_rows({{"b", 1}}));
	EXPECT_EQ(render(model), "F1(a),F2(b)");
	EXPECT_EQ(render_shown(model), "F1,F2,b");
	EXPECT_FALSE(model.IsShown(1));
	EXPECT_FALSE(model.IndexOf(1).isValid());
	model.SetExpanded(0, true);
	EXPECT_EQ(render_shown(model), "F1,a,F2,b");
}

TEST(OutlineModelTest, RowsHeldBackAtTheEndReachTheViewInOneGo)
{
	// F1 with two lines, then, while holding, F2 with its line appended at the end; then one
	// more change. Whatever the change, the view ends up with the rows it would have had without
	// holding, and every signal agrees with the model's answers.
	enum Follow { Show, AppendMore, InsertAbove, Remove, Change, Collapse, Expand, Clear };
	const struct {
		const char* name;
		Follow follow;
		bool secondFileCollapsed; // F2 arrives collapsed (Show Lines off)
		int32 row = 0;            // the file collapsed or expanded
	} cases[] = {
	    {"shown when due", Show, false},
	    {"more rows appended keep waiting", AppendMore, false},
	    {"a row inserted above", InsertAbove, false},
	    {"a row removed", Remove, false},
	    {"a row changed", Change, false},
	    {"a shown file collapsed", Collapse, false, 0},
	    {"a held file collapsed", Collapse, false, 3},
	    {"a held collapsed file expanded", Expand, true, 3},
	    {"the list emptied", Clear, false},
	};
	for (const auto& test : cases) {
		SCOPED_TRACE(test.name);
		std::string shown[2];
		for (bool holding : {false, true}) {
			OutlineModel model;
			sWarnings.clear();
			QtMessageHandler previous = qInstallMessageHandler(collect_warnings);
			{
				QAbstractItemModelTester tester(
				    &model, QAbstractItemModelTester::FailureReportingMode::Warning);
				model.InsertRows(0, display_rows({{"F1", 0}, {"a", 1}, {"b", 1}}));
				model.SetHolding(holding);
				std::deque<DisplayRow> second = display_rows({{"F2", 0}, {"c", 1}});
				second[0].expanded = !test.secondFileCollapsed;
				model.InsertRows(3, second);
				if (holding) {
					// Not shown yet, though the full list has them.
					EXPECT_EQ(model.rowCount(), 3);
					EXPECT_EQ(model.CountRows(), 5);
					EXPECT_EQ(model.CountHeldRows(), test.secondFileCollapsed ? 1 : 2);
					EXPECT_FALSE(model.IndexOf(3).isValid());
					EXPECT_TRUE(model.IsShown(3));
					EXPECT_EQ(model.ParentOf(4), 3);
				}
				switch (test.follow) {
				case Show:
					break;
				case AppendMore:
					model.InsertRows(5, display_rows({{"F3", 0}}));
					if (holding) {
						EXPECT_EQ(model.rowCount(), 3);
					}
					break;
				case InsertAbove:
					model.InsertRows(0, display_rows({{"F0", 0}}));
					break;
				case Remove:
					model.RemoveRows(1, 1);
					break;
				case Change:
					model.ChangeRow(2, display_rows({{"b2", 1}}).front());
					break;
				case Collapse:
					model.SetExpanded(test.row, false);
					break;
				case Expand:
					model.SetExpanded(test.row, true);
					break;
				case Clear:
					model.Clear();
					break;
				}
				// Any change but an append showed the held rows first.
				if (test.follow != Show && test.follow != AppendMore) {
					EXPECT_EQ(model.CountHeldRows(), 0);
				}
				model.ShowHeldRows();
				EXPECT_EQ(model.CountHeldRows(), 0);
			}
			qInstallMessageHandler(previous);
			EXPECT_TRUE(sWarnings.empty()) << (sWarnings.empty() ? "" : sWarnings.front());
			shown[holding ? 1 : 0] = render_shown(model);
			for (int row = 0; row < model.rowCount(); row++) {
				const int32 full = model.FullIndexOf(model.index(row));
				EXPECT_EQ(model.IndexOf(full), model.index(row));
			}
		}
		EXPECT_EQ(shown[1], shown[0]);
	}
}

namespace {

#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
#else
constexpr bool kThreadSanitizer = false;
#endif

class ListWindow : public RecordingWindow {
public:
	ListWindow() : RecordingWindow(BRect(50, 50, 849, 649), "A million rows")
	{
		fAllowQuit = false;
		fList = new BOutlineListView(BRect(0, 0, 780, 580), "SearchResults",
		                             B_MULTIPLE_SELECTION_LIST, B_FOLLOW_ALL_SIDES);
		AddChild(new BScrollView("Scroll", fList, B_FOLLOW_ALL_SIDES, 0, true, true, B_NO_BORDER));
	}
	BOutlineListView* fList;
};

} // namespace

TEST(OutlineModelTest, AMillionRowsAreFilledAndScrolled)
{
	constexpr int32 kFiles = 100000;
	constexpr int32 kLinesPerFile = 9;
	constexpr int32 kRows = kFiles * (kLinesPerFile + 1);

	auto* window = new ListWindow;
	window->Show();
	ServerWindow* presenter = presenter_of(window);
	ASSERT_NE(presenter, nullptr);
	OutlineView* list = nullptr;
	ASSERT_TRUE(pump_until([&] {
		list = dynamic_cast<OutlineView*>(presenter->WidgetOf(window->fList->DisplayId()));
		return list != nullptr;
	}));

	if (kThreadSanitizer) {
		// Qt paints tall scroll bars with a thread pool of its own, synchronized with locks the
		// thread sanitizer cannot see; under it the bars stay hidden. Scrolling works the same.
		list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
		list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
	}

	QElapsedTimer timer;
	timer.start();
	// As a search adds its results: one file row and its lines per message.
	qint64 kitMs = 0;
	for (int32 file = 0; file < kFiles; file += 1000) {
		QElapsedTimer kit;
		kit.start();
		window->Change([&] {
			for (int32 f = file; f < file + 1000; f++) {
				char path[64];
				snprintf(path, sizeof(path), "/home/user/project/src/file%06d.cpp", int(f));
				window->fList->AddItem(new BStringItem(path, 0, true));
				for (int32 line = 0; line < kLinesPerFile; line++) {
					char text[96];
					snprintf(text, sizeof(text), "%d:    result = compute(value, %d);",
					         int(line * 7), int(line));
					window->fList->AddItem(new BStringItem(text, 1));
				}
			}
		});
		kitMs += kit.elapsed();
		QCoreApplication::processEvents();
	}
	// Filled once the view has laid all rows out (its scroll range covers them).
	ASSERT_TRUE(pump_until(
	    [&] {
		    return list->Model()->CountRows() == kRows &&
		           list->verticalScrollBar()->maximum() > kRows - 100;
	    },
	    std::chrono::seconds(120)));
	list->viewport()->repaint();
	const qint64 fillMs = timer.elapsed();

	QScrollBar* bar = list->verticalScrollBar();
	ASSERT_GT(bar->maximum(), kRows / 2);
	constexpr int kSteps = 200;
	timer.restart();
	for (int step = 0; step <= kSteps; step++) {
		bar->setValue(int(qint64(bar->maximum()) * step / kSteps));
		list->viewport()->repaint();
	}
	bar->setValue(bar->maximum());
	list->viewport()->repaint();
	const qint64 scrollMs = timer.elapsed();

	// At the end of the scroll the last row is in view.
	const QRect last = list->visualRect(list->Model()->IndexOf(kRows - 1));
	EXPECT_TRUE(list->viewport()->rect().intersects(last))
	    << "viewport " << list->viewport()->width() << "x" << list->viewport()->height()
	    << ", row at " << last.y() << ", scrolled to " << bar->value() << " of " << bar->maximum();
	// "Show Lines" off: every file row collapses in one update, as the window sends it.
	timer.restart();
	for (int32 file = 0; file < kFiles; file++) {
		display_op::RowChange change;
		change.view = window->fList->DisplayId();
		change.index = file * (kLinesPerFile + 1);
		change.row.text = list->Model()->TextOf(change.index).toUtf8().constData();
		change.row.level = 0;
		change.row.expanded = false;
		DisplayOp op = change;
		presenter->Apply(op);
	}
	presenter->FinishDrain();
	EXPECT_EQ(list->Model()->rowCount(), kFiles);
	list->viewport()->repaint();
	const qint64 collapseMs = timer.elapsed();
	EXPECT_EQ(list->Model()->CountRows(), kRows);

	printf("[ measure ] %d rows filled through the window in %lld ms (%lld ms of them adding "
	       "rows to the kit's list); %d scroll steps with repaint in %lld ms (%.2f ms each); "
	       "%d file rows collapsed at once in %lld ms\n",
	       int(kRows), (long long)fillMs, (long long)kitMs, kSteps + 1, (long long)scrollMs,
	       double(scrollMs) / (kSteps + 1), int(kFiles), (long long)collapseMs);
	close_window(window);
}

TEST(OutlineModelTest, RowsStreamedIntoALongListAllReachTheViewInOrder)
{
	constexpr int32 kFirst = 20000; // long enough for the list to hold rows back
	constexpr int32 kMessages = 200;
	constexpr int32 kPerMessage = 1000;
	constexpr int32 kRows = kFirst + kMessages * kPerMessage;
	auto text_of = [](int32 row) {
		char text[32];
		snprintf(text, sizeof(text), "row %07d", int(row));
		return std::string(text);
	};
	auto* window = new ListWindow;
	window->Show();
	ServerWindow* presenter = presenter_of(window);
	ASSERT_NE(presenter, nullptr);
	OutlineView* list = nullptr;
	ASSERT_TRUE(pump_until([&] {
		list = dynamic_cast<OutlineView*>(presenter->WidgetOf(window->fList->DisplayId()));
		return list != nullptr;
	}));
	// Each message also changes the first row, as a search's status changes with each file:
	// the rows reach the list message by message, not merged into one block.
	auto add = [&](int32 from, int32 count) {
		window->Change([&] {
			for (int32 row = from; row < from + count; row++)
				window->fList->AddItem(new BStringItem(text_of(row).c_str()));
			static_cast<BStringItem*>(window->fList->ItemAt(0))
			    ->SetText(("first " + text_of(from)).c_str());
		});
	};
	add(0, kFirst);
	ASSERT_TRUE(pump_until([&] { return list->Model()->rowCount() == kFirst; }));

	// Messages come faster than the display takes them: its drains take turns with other
	// events, and the list shows what arrived in batches.
	for (int32 message = 0; message < kMessages; message++)
		add(kFirst + message * kPerMessage, kPerMessage);
	ASSERT_TRUE(pump_until([&] { return list->Model()->rowCount() == kRows; }));
	EXPECT_EQ(list->Model()->CountRows(), kRows);
	EXPECT_EQ(list->Model()->TextOf(0).toStdString(),
	          "first " + text_of(kFirst + (kMessages - 1) * kPerMessage));
	for (int32 row = 1; row < kRows; row++) {
		if (list->Model()->TextOf(row).toStdString() != text_of(row)) {
			ADD_FAILURE() << "row " << row << " is " << list->Model()->TextOf(row).toStdString();
			break;
		}
	}
	EXPECT_EQ(list->Model()->data(list->Model()->index(kRows - 1)).toString().toStdString(),
	          text_of(kRows - 1));

	// A row the window selects as soon as it added it is selected, even while the list would
	// hold it back.
	window->Change([&] {
		window->fList->AddItem(new BStringItem(text_of(kRows).c_str()));
		window->fList->Select(kRows);
	});
	ASSERT_TRUE(pump_until([&] { return list->SelectedRows() == std::vector<int32>{kRows}; }));
	EXPECT_EQ(list->Model()->rowCount(), kRows + 1);
	window->Close();
}

TEST(OutlineModelTest, TheWidestRowIsTheWidestShownOne)
{
	OutlineModel model;
	const std::string longLine(200, 'x');
	std::deque<DisplayRow> rows;
	DisplayRow file;
	file.text = "/a/file.txt";
	file.level = 0;
	file.expanded = false; // Show Lines off
	rows.push_back(file);
	DisplayRow line;
	line.text = ("1:" + longLine).c_str();
	line.level = 1;
	rows.push_back(line);
	model.InsertRows(0, rows);
	// The long line is hidden under its collapsed file: the view need not be as wide as it.
	EXPECT_EQ(model.WidestLength(), 11);
	EXPECT_EQ(model.WidestLevel(), 0);

	model.SetExpanded(0, true);
	EXPECT_EQ(model.WidestLength(), 202);
	EXPECT_EQ(model.WidestLevel(), 1);

	model.SetExpanded(0, false);
	EXPECT_EQ(model.WidestLength(), 11);

	// A shown row that gets shorter narrows the list too.
	DisplayRow shorter = file;
	shorter.text = "/a";
	model.ChangeRow(0, shorter);
	EXPECT_EQ(model.WidestLength(), 2);
	model.RemoveRows(0, 2);
	EXPECT_EQ(model.WidestLength(), 0);
}
