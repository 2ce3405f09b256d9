// A search that cannot end by itself (grep reading a pipe without a writer) ends with the
// window's Cancel and with the window: no shell or grep outlives it, and its temporary files
// go with it.

#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "model/MessageCodes.h"
#include "platform/interface/TextControl.h"
#include "search/SearchPaths.h"
#include "tests/search/ProcessMark.h"
#include "tests/support/HeldPipe.h"
#include "tests/window/WindowTestSupport.h"

using namespace window_test;

namespace {

enum class Ending {
	Cancel,
	Close,
};

struct EndingCase {
	const char* what;
	Ending ending;
};

const EndingCase kEndingCases[] = {
    {"the Cancel button", Ending::Cancel},
    {"closing the window", Ending::Close},
};

class SearchEndTest : public WindowTest {};

TEST_F(SearchEndTest, AHeldSearchEndsWithItsWindowAndLeavesNoProcess)
{
	for (const EndingCase& row : kEndingCases) {
		SCOPED_TRACE(row.what);
		const fs::path temp = fRoot / row.what;
		fs::create_directories(temp);
		setenv("TMPDIR", temp.c_str(), 1);
		ProcessMark mark;
		HeldPipe pipe;
		ASSERT_TRUE(pipe.Make(Tree() + "/pipe " + row.what)) << pipe.Error();

		GrepWindow* window = Open(std::vector<std::string>{pipe.Path()});
		locked(window, [&] {
			window->WindowModel()->fTextOnly = false;
			dynamic_cast<BTextControl*>(window->FindView("SearchText"))->SetText("needle");
		});
		post(window, MSG_START_CANCEL);
		// The command, waiting for a writer that never comes.
		ASSERT_TRUE(wait_until([&] { return !mark.Processes().empty(); }));

		if (row.ending == Ending::Cancel) {
			post(window, MSG_START_CANCEL);
			ASSERT_TRUE(WaitIdle(window));
			EXPECT_EQ(
			    locked(window,
			           [&] {
				           return std::string(
				               dynamic_cast<BTextControl*>(window->FindView("SearchText"))->Text());
			           }),
			    "needle");
			ASSERT_TRUE(close_and_wait(window));
		} else
			ASSERT_TRUE(close_and_wait(window));

		EXPECT_TRUE(mark.WaitUntilNoneLeft())
		    << "left running: " << ::testing::PrintToString(mark.Processes());
		// Only the search's folders count: a sanitizer runtime may leave files of a killed child.
		for (const fs::directory_entry& entry : fs::directory_iterator(temp))
			EXPECT_NE(entry.path().filename().string().rfind("rummixfinder-", 0), 0u) << entry;
		EXPECT_EQ(temporary_holder(), "");
	}
	unsetenv("TMPDIR");
}

} // namespace
