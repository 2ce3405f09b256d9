// The stand-in's windows and the file URIs it hands to the file manager.

#include <gtest/gtest.h>

#include "platform/tracker/FileUri.h"
#include "platform/tracker/TrackerWindowList.h"

namespace {

// Device and directory are the same in each ref, so the name alone tells two folders apart.
entry_ref folder_ref(const char* name)
{
	return entry_ref(1, 2, name);
}

} // namespace

// Escaping works on bytes, not characters: "ä" is the two bytes C3 A4 and becomes %C3%A4, and
// bytes that form no valid UTF-8 are escaped the same way. Hex digits are upper case, and the
// slash stays as the separator.
TEST(FileUriTest, EveryByteOutsideTheUnreservedSetIsPercentEncoded)
{
	struct Case {
		const char* name;
		std::string path;
		std::string uri;
	} cases[] = {
	    {"plain", "/home/u/a.txt", "file:///home/u/a.txt"},
	    {"unreserved kept", "/A-Z_a~z.0", "file:///A-Z_a~z.0"},
	    {"space and percent", "/my dir/100%", "file:///my%20dir/100%25"},
	    {"URI delimiters", "/a#b?c;d:e@f&g=h+i,j", "file:///a%23b%3Fc%3Bd%3Ae%40f%26g%3Dh%2Bi%2Cj"},
	    {"quotes, dollar, backslash", "/it's \"q\" $HOME\\x",
	     "file:///it%27s%20%22q%22%20%24HOME%5Cx"},
	    {"newline and tab", "/new\nline\tx", "file:///new%0Aline%09x"},
	    {"UTF-8", "/\xC3\xA4 b.txt", "file:///%C3%A4%20b.txt"},
	    {"bytes that are not UTF-8", "/\xFF\xFE\x80", "file:///%FF%FE%80"},
	    {"root", "/", "file:///"},
	};
	for (const Case& row : cases) {
		SCOPED_TRACE(row.name);
		EXPECT_EQ(file_uri(row.path), row.uri);
	}
}

TEST(TrackerWindowListTest, DistinctFoldersAreNumberedFromOneInTheOrderFirstAsked)
{
	TrackerWindowList windows;
	EXPECT_EQ(windows.Open(folder_ref("a"), "/t/a", 0), 1);
	EXPECT_EQ(windows.Open(folder_ref("b"), "/t/b", 0), 2);
	// A repeated folder gets its old number back and uses up no new one, so "c" is 3, not 4.
	EXPECT_EQ(windows.Open(folder_ref("a"), "/t/a", 10), 1);
	EXPECT_EQ(windows.Open(folder_ref("c"), "/t/c", 20), 3);
	EXPECT_EQ(windows.CountWindows(), 3);
	// Window numbers run from 1 to the count; 0 and 4 lie just outside and give null.
	EXPECT_EQ(windows.WindowAt(0), nullptr);
	EXPECT_EQ(windows.WindowAt(4), nullptr);
	ASSERT_NE(windows.WindowAt(3), nullptr);
	EXPECT_EQ(windows.WindowAt(3)->path, "/t/c");
	EXPECT_STREQ(windows.WindowAt(3)->folder.name, "c");
}

TEST(TrackerWindowListTest, EachRequestShowsAFolderOnceBySelectionOrWhenItsWaitIsOver)
{
	TrackerWindowList windows;
	windows.Open(folder_ref("a"), "/t/a", 0);
	windows.Open(folder_ref("b"), "/t/b", 100);
	// Asking again while it waits keeps its time.
	windows.Open(folder_ref("a"), "/t/a", 2000);

	// Taking window 2 uses up its pending request, so it is missing from the overdue list at 9000
	// although its wait ended at 3100.
	EXPECT_TRUE(windows.TakeForSelection(2));
	EXPECT_FALSE(windows.TakeForSelection(2));
	// The limit is inclusive: window 1, asked for at 0, is due at exactly 3000. Had the repeat at
	// 2000 restarted the wait, it would be due only at 5000.
	EXPECT_EQ(windows.TakeOverdue(2999, 3000), std::vector<int32>{});
	EXPECT_EQ(windows.TakeOverdue(3000, 3000), std::vector<int32>{1});
	EXPECT_EQ(windows.TakeOverdue(9000, 3000), std::vector<int32>{});
	// Being shown by timeout also uses up the request, and a number without a window is refused.
	EXPECT_FALSE(windows.TakeForSelection(1));
	EXPECT_FALSE(windows.TakeForSelection(7));

	// A further request for a folder that was shown shows it with the next selection, and
	// never by itself: a late copy of a request already served must not show it twice.
	windows.Open(folder_ref("a"), "/t/a", 10000);
	windows.Open(folder_ref("b"), "/t/b", 10000);
	EXPECT_EQ(windows.TakeOverdue(60000, 3000), std::vector<int32>{});
	EXPECT_TRUE(windows.TakeForSelection(1));
	EXPECT_FALSE(windows.TakeForSelection(1));
	EXPECT_TRUE(windows.TakeForSelection(2));
}

TEST(TrackerWindowListTest, AFileIsSelectedInTheWindowOfTheNearestFolderAboveIt)
{
	TrackerWindowList windows;
	windows.Open(folder_ref("a"), "/t/a", 0);
	windows.Open(folder_ref("sub"), "/t/a/sub", 0);
	windows.Open(folder_ref("other"), "/t/other", 0);
	// No window shows /t/a/ab, so its file falls to /t/a. /elsewhere/v lies below no open folder
	// and goes to each existing window, but not to number 4, which doesn't exist.
	std::vector<std::string> files = {"/t/a/x", "/t/a/sub/y", "/t/a/sub/deeper/z", "/t/a/ab/w",
	                                  "/elsewhere/v"};
	struct Case {
		int32 window;
		std::vector<std::string> selected;
	} cases[] = {
	    {1, {"/t/a/x", "/t/a/ab/w", "/elsewhere/v"}},
	    {2, {"/t/a/sub/y", "/t/a/sub/deeper/z", "/elsewhere/v"}},
	    {3, {"/elsewhere/v"}},
	    {4, {}},
	};
	for (const Case& row : cases) {
		SCOPED_TRACE(row.window);
		EXPECT_EQ(windows.FilesToSelect(row.window, files), row.selected);
	}
}

TEST(TrackerWindowListTest, TheRootFolderOwnsWhatNoDeeperWindowHas)
{
	TrackerWindowList windows;
	windows.Open(folder_ref(""), "/", 0);
	windows.Open(folder_ref("t"), "/t", 0);
	EXPECT_EQ(windows.FilesToSelect(1, {"/x", "/t/y", "/u/z"}),
	          (std::vector<std::string>{"/x", "/u/z"}));
	// With the root open, /x has an owner, so window 2 doesn't get it as it would a file below no
	// window.
	EXPECT_EQ(windows.FilesToSelect(2, {"/x", "/t/y"}), (std::vector<std::string>{"/t/y"}));
}
