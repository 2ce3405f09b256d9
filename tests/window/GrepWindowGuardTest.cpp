// A run keeps the options, encoding and target it started with, and the menus show them.
// These tests send what would change them at the moments the disabled menus cannot catch: in the
// same instant as the Search click, and by a message that arrives during the run.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/MessageCodes.h"
#include "platform/interface/MenuBar.h"
#include "platform/interface/TextControl.h"
#include "platform/storage/Path.h"
#include "tests/support/HeldPipe.h"
#include "tests/support/WaitUntil.h"
#include "tests/window/WindowTestSupport.h"
#include "window/GrepListView.h"

using namespace window_test;

namespace {

BMenuItem* item(BWindow* window, const char* label)
{
	return window->KeyMenuBar()->FindItem(label);
}

GrepListView* results(BWindow* window)
{
	return dynamic_cast<GrepListView*>(window->FindView("SearchResults"));
}

void set_search_text(BWindow* window, const char* text)
{
	locked(window,
	       [&] { dynamic_cast<BTextControl*>(window->FindView("SearchText"))->SetText(text); });
	ASSERT_TRUE(sync(window));
}

int32 file_rows(BWindow* window)
{
	int32 rows = 0;
	for (int32 i = 0; i < results(window)->FullListCountItems(); i++)
		rows += results(window)->FullListItemAt(i)->OutlineLevel() == 0 ? 1 : 0;
	return rows;
}

int32 ref_count(const BMessage& message)
{
	type_code type;
	int32 count = 0;
	return message.GetInfo("refs", &type, &count) == B_OK ? count : 0;
}

class GrepWindowGuardTest : public WindowTest {};

// A menu item chosen in the same instant as the Search button: the click's message is queued
// first, the item's right behind it, so the item's handler runs once the worker has started.
TEST_F(GrepWindowGuardTest, MenuChoicePostedWithTheSearchClickLeavesTheModelAlone)
{
	struct Row {
		const char* label;
		bool Model::*flag; // nullptr: an Encoding item
	};
	const Row rows[] = {
	    {"Follow symbolic links", &Model::fRecurseLinks},
	    {"Look in sub-directories", &Model::fRecurseDirs},
	    {"Skip sub-directories starting with a dot", &Model::fSkipDotDirs},
	    {"Case sensitive", &Model::fCaseSensitive},
	    {"Escape search text", &Model::fEscapeText},
	    {"Text files only", &Model::fTextOnly},
	    {"ShiftJIS", nullptr},
	    {"EUC", nullptr},
	    {"JIS", nullptr},
	};
	for (int i = 0; i < 40; i++)
		Write("f" + std::to_string(i) + ".txt", "needle\n");
	const Model defaults;

	for (const Row& row : rows) {
		SCOPED_TRACE(row.label);
		GrepWindow* window = Open(std::vector<std::string>{Tree()});
		set_search_text(window, "needle");
		Model* model = window->WindowModel();

		locked(window, [&] {
			ASSERT_EQ(window->PostMessage(MSG_START_CANCEL), B_OK);
			// As the display does for a chosen item: the radio menu marks it, then it posts.
			ASSERT_EQ(item(window, row.label)->Invoke(), B_OK);
		});
		ASSERT_TRUE(WaitIdle(window));

		locked(window, [&] {
			if (row.flag != nullptr) {
				EXPECT_EQ(model->*row.flag, defaults.*row.flag);
				EXPECT_EQ(item(window, row.label)->IsMarked(), defaults.*row.flag);
			} else {
				EXPECT_EQ(model->fEncoding, 0u);
				EXPECT_TRUE(item(window, "UTF8")->IsMarked());
				EXPECT_FALSE(item(window, row.label)->IsMarked());
			}
		});
		if (row.flag != nullptr) {
			EXPECT_EQ(StoredSettings().*row.flag, defaults.*row.flag);
		}

		// Once the run is over the same choice takes effect.
		locked(window, [&] { ASSERT_EQ(item(window, row.label)->Invoke(), B_OK); });
		ASSERT_TRUE(sync(window));
		locked(window, [&] {
			if (row.flag != nullptr) {
				EXPECT_NE(model->*row.flag, defaults.*row.flag);
				EXPECT_EQ(item(window, row.label)->IsMarked(), model->*row.flag);
			} else {
				EXPECT_NE(model->fEncoding, 0u);
				EXPECT_TRUE(item(window, row.label)->IsMarked());
			}
		});
		// Back to the defaults, which the window stores as it closes, for the next row.
		const char* restore = row.flag != nullptr ? row.label : "UTF8";
		locked(window, [&] { ASSERT_EQ(item(window, restore)->Invoke(), B_OK); });
		ASSERT_TRUE(sync(window));
		Close(window);
	}
}

TEST_F(GrepWindowGuardTest, TrimToSelectionDuringASearchLeavesTheTargetAlone)
{
	std::string first = Write("a.txt", "needle\n");
	// A search that waits on a pipe until the test lets it go, so "during the search" is certain.
	HeldPipe pipe;
	ASSERT_TRUE(pipe.Make(Tree() + "/pipe")) << pipe.Error();
	GrepWindow* window = Open(std::vector<std::string>{first, Tree() + "/pipe"});
	Model* model = window->WindowModel();
	locked(window, [&] { model->fTextOnly = false; });
	set_search_text(window, "needle");
	post(window, MSG_START_CANCEL);

	// a.txt has its row; grep now waits on the pipe.
	ASSERT_TRUE(wait_until(
	    [&] { return locked(window, [&] { return results(window)->FullListCountItems() > 0; }); }));
	locked(window, [&] {
		ASSERT_EQ(model->fState, STATE_SEARCH);
		results(window)->Select(0);
		ASSERT_EQ(window->PostMessage(MSG_TRIM_SELECTION), B_OK);
	});
	// A trim that went ahead would cancel, and the cancel would wait for grep on the pipe:
	// the pipe is released whatever the window answers.
	bool answered = sync(window) && sync(window);
	bool searching = answered && locked(window, [&] { return model->fState == STATE_SEARCH; });
	int32 windows = fApp->CountWindows();
	ASSERT_TRUE(pipe.Release()) << pipe.Error();
	EXPECT_TRUE(answered) << "the window was blocked";
	EXPECT_TRUE(searching) << "the trim must not cancel the search";
	EXPECT_EQ(windows, 1) << "no alert either";

	ASSERT_TRUE(WaitIdle(window));
	locked(window, [&] {
		EXPECT_EQ(ref_count(model->fSelectedFiles), 2);
		entry_ref ref;
		ASSERT_EQ(model->fSelectedFiles.FindRef("refs", 0, &ref), B_OK);
		EXPECT_STREQ(BPath(&ref).Path(), first.c_str());
		EXPECT_EQ(std::string(window->Title()), "Rummixfinder");
		EXPECT_EQ(file_rows(window), 1) << "a.txt only: the pipe has no match";
	});

	// Idle again, the same trim keeps the selected file and searches it.
	locked(window, [&] {
		results(window)->Select(0);
		ASSERT_EQ(window->PostMessage(MSG_TRIM_SELECTION), B_OK);
	});
	ASSERT_TRUE(sync(window));
	ASSERT_TRUE(WaitIdle(window));
	locked(window, [&] { EXPECT_EQ(ref_count(model->fSelectedFiles), 1); });
}

} // namespace
