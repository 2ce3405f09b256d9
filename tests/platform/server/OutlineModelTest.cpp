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

std::string render(const OutlineModel& model, const QModelIndex& parent)
{
	std::string text;
	for (int row = 0; row < model.rowCount(parent); row++) {
		const QModelIndex index = model.index(row, 0, parent);
		if (!text.empty())
			text += ",";
		text += model.data(index).toString().toStdString();
		if (model.rowCount(index) > 0)
			text += "(" + render(model, index) + ")";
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
		EXPECT_EQ(render(model, QModelIndex()), test.tree);
		// Full-list indices and model indices name the same rows.
		for (int32 i = 0; i < model.CountRows(); i++)
			EXPECT_EQ(model.FullIndexOf(model.IndexOf(i)), i);
	}
}

TEST(OutlineModelTest, ExpandedRowsGetTheirArrowStateOnceTheyHaveSubRows)
{
	OutlineModel model;
	std::deque<DisplayRow> rows = display_rows({{"F1", 0}, {"F2", 0}});
	rows[1].expanded = false;
	model.InsertRows(0, rows);
	// Without sub-rows there is nothing to expand yet, whatever the flag says.
	EXPECT_TRUE(model.TakeExpansionChanges().empty());

	model.InsertRows(1, display_rows({{"a", 1}}));
	model.InsertRows(3, display_rows({{"b", 1}}));
	std::vector<std::pair<int, bool>> changes;
	for (const auto& [index, expanded] : model.TakeExpansionChanges())
		changes.emplace_back(model.FullIndexOf(index), expanded);
	EXPECT_EQ(changes, (std::vector<std::pair<int, bool>>{{0, true}}));
}

namespace {

class ListWindow : public RecordingWindow {
public:
	ListWindow() : RecordingWindow(BRect(50, 50, 849, 649), "A million rows")
	{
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
	ASSERT_TRUE(pump_until([&] { return list->Model()->CountRows() == kRows; }, 120000));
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

	const QModelIndex last = list->indexAt(QPoint(5, list->viewport()->height() - 3));
	EXPECT_EQ(list->Model()->FullIndexOf(last), kRows - 1);
	printf("[ measure ] %d rows filled through the window in %lld ms (%lld ms of them adding "
	       "rows to the kit's list); %d scroll steps with repaint in %lld ms (%.2f ms each)\n",
	       int(kRows), (long long)fillMs, (long long)kitMs, kSteps + 1, (long long)scrollMs,
	       double(scrollMs) / (kSteps + 1));
	window->Close();
}
