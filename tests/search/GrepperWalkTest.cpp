// Which files a search visits, and in which order, for each set of walk options.

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "model/MessageCodes.h"
#include "model/Model.h"
#include "tests/search/SearchTestSupport.h"

namespace {

// The position of `name` among the entries of `folder`, in the order the platform reads them.
int readdir_index(const std::string& folder, const std::string& name)
{
	// The order of readdir depends on the file system, so the tables cannot hold a fixed one.
	// Reading the folder here gives the order that the walk will meet as long as nothing is added
	// or removed in between.
	DIR* dir = opendir(folder.c_str());
	if (dir == nullptr) {
		ADD_FAILURE() << "cannot read " << folder;
		return -1;
	}
	int index = 0;
	int found = -1;
	while (dirent* entry = readdir(dir)) {
		if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
			continue;
		if (name == entry->d_name) {
			found = index;
			break;
		}
		index++;
	}
	closedir(dir);
	// A missing name fails the test without stopping it; the -1 returned then sorts before every
	// real position.
	EXPECT_GE(found, 0) << name << " is not in " << folder;
	return found;
}

// Cuts at each slash and keeps empty parts; a path without a slash comes back as one part. For
// sub/deep/d.txt the parts start at 0, 4 and 9; the next start is 15, past the size of 14, which
// ends the loop.
std::vector<std::string> split(const std::string& path)
{
	std::vector<std::string> parts;
	size_t start = 0;
	while (start <= path.size()) {
		size_t slash = path.find('/', start);
		if (slash == std::string::npos)
			slash = path.size();
		parts.push_back(path.substr(start, slash - start));
		start = slash + 1;
	}
	return parts;
}

// Where a walk path stands in a depth-first walk that reads each folder in readdir order and
// takes the selected items in their order: the list of positions along the path.
std::vector<int> walk_key(const std::string& root, const std::vector<std::string>& selection,
                          const std::string& walkPath)
{
	// With a.txt and sub selected, the key of sub/deep/d.txt is 1, then the position of deep in
	// sub, then that of d.txt in deep. In folder mode there is no selection index, and the key
	// starts with a position in the root.
	std::vector<int> key;
	std::string folder = root;
	std::string rest = walkPath;
	if (!selection.empty()) {
		int index = 0;
		for (const std::string& selected : selection) {
			// The added slash keeps a selected sub from claiming a path such as sub.txt.
			if (walkPath == selected || walkPath.rfind(selected + "/", 0) == 0)
				break;
			index++;
		}
		EXPECT_LT(index, int(selection.size())) << walkPath << " is not below a selected item";
		key.push_back(index);
		// EXPECT_LT does not stop the test, so the index is held to the last item to keep this
		// read inside the list.
		const std::string& selected = selection[std::min<size_t>(index, selection.size() - 1)];
		folder = root + "/" + selected;
		if (walkPath == selected)
			return key;
		rest = walkPath.substr(selected.size() + 1);
	}
	for (const std::string& part : split(rest)) {
		// Each name is looked up in the folder that holds it. A followed link works too: for
		// sub/loop/a.txt, opendir goes through the link and reads the folder it leads to.
		key.push_back(readdir_index(folder, part));
		folder += "/" + part;
	}
	return key;
}

// Expected items are "walk path" or "walk path=reported path" (relative to the tree), where a
// followed link makes the two differ. The result is the reported absolute paths in walk order.
std::vector<std::string> expected_order(const std::string& root,
                                        const std::vector<std::string>& selection,
                                        const std::vector<std::string>& items)
{
	std::vector<std::pair<std::vector<int>, std::string>> keyed;
	for (const std::string& item : items) {
		size_t equals = item.find('=');
		std::string walk = item.substr(0, equals);
		std::string reported = equals == std::string::npos ? walk : item.substr(equals + 1);
		keyed.emplace_back(walk_key(root, selection, walk), root + "/" + reported);
	}
	// Vectors compare number by number, so {1, 3} comes before {1, 5, 0} and both before {2}: what
	// lies below a folder stays together at the folder's own place. The reported path would decide
	// between equal keys alone, and may occur twice when a link leads to a file that is also
	// visited directly.
	std::sort(keyed.begin(), keyed.end());
	std::vector<std::string> order;
	for (const auto& [key, path] : keyed)
		order.push_back(path);
	return order;
}

// One search of the tree that GrepperWalkTest builds: its target, the walk options that go
// unchanged into the Model, and the files that must be visited.
struct WalkCase {
	const char* name;
	// Empty: folder mode on `folder`; else selection mode with these items (relative).
	std::vector<std::string> selection;
	const char* folder;
	bool recurseDirs;
	// False makes a link a file under its own name, even if it leads to a folder or nowhere. True
	// follows it and reports files under the target's path.
	bool recurseLinks;
	// Concerns folders met on the way and selected ones, but neither the target of folder mode nor
	// files such as .hidden.txt.
	bool skipDotDirs;
	bool textOnly;
	// The order written here does not matter, since expected_order sorts the items.
	std::vector<std::string> expected;
};

// The length is given because the bytes include NULs, at which a string made from the literal
// alone would end. The first literal stops after \x7f so that the E behind it is not read as
// another hex digit.
const std::string kBinary("\x7f"
                          "ELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x03\x00"
                          "\x3e\x00\x01\x00\x00\x00",
                          24);

// Builds a fresh tree for each test, with the entries on which the options differ: nested and
// empty folders, dot names, links, and files whose recorded type and content disagree. The rows of
// a test share this tree, so a row must not leave it changed for the next.
class GrepperWalkTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		fTree.MakeDir("files/tree");
		Write("a.txt", "alpha\n");
		Write(".hidden.txt", "hidden\n");
		fTree.MakeDir("files/tree/sub");
		Write("sub/c.txt", "gamma\n");
		fTree.MakeDir("files/tree/sub/deep");
		Write("sub/deep/d.txt", "delta\n");
		// A link back to the top: followed, it would lead into the same folders for ever.
		fTree.MakeLink("files/tree/sub/loop", "..");
		fTree.MakeDir("files/tree/.dot");
		Write(".dot/e.txt", "epsilon\n");
		fTree.MakeDir("files/tree/typed");
		Write("typed/plain.txt", "just some text\n");
		// A recorded type wins over the content when text files alone are searched: elf.txt is
		// left out despite its text, while fake.bin and mail.dat are taken despite their bytes.
		// raw.bin has no recorded type, so its content decides against it.
		Write("typed/elf.txt", "text content, but recorded as an executable\n");
		fTree.SetMimeType("files/tree/typed/elf.txt", "application/x-vnd.Be-elfexecutable");
		Write("typed/fake.bin", kBinary);
		fTree.SetMimeType("files/tree/typed/fake.bin", "text/plain");
		Write("typed/mail.dat", kBinary);
		fTree.SetMimeType("files/tree/typed/mail.dat", "message/rfc822");
		Write("typed/raw.bin", kBinary);
		fTree.MakeLink("files/tree/link-file", "sub/c.txt");
		fTree.MakeLink("files/tree/link-dir", "sub/deep");
		// Still a file to visit when links are not followed; when they are, there is no target to
		// report and it is skipped.
		fTree.MakeLink("files/tree/dangling", "no-such-target");
		fTree.MakeDir("files/tree/empty");
	}

	void Write(const std::string& relative, const std::string& content)
	{
		fTree.WriteFile("files/tree/" + relative, content);
	}

	std::string Root() const { return fTree.Path("files/tree"); }

	TempTree fTree;
};

const WalkCase kWalkCases[] = {
    {"folder mode, sub-folders, links as files, dot folders skipped",
     {},
     "",
     true,
     false,
     true,
     false,
     {"a.txt", ".hidden.txt", "sub/c.txt", "sub/deep/d.txt", "sub/loop", "typed/plain.txt",
      "typed/elf.txt", "typed/fake.bin", "typed/mail.dat", "typed/raw.bin", "link-file", "link-dir",
      "dangling"}},
    {"folder mode without sub-folders",
     {},
     "",
     false,
     false,
     true,
     false,
     {"a.txt", ".hidden.txt", "link-file", "link-dir", "dangling"}},
    {"folder mode entering dot folders",
     {},
     "",
     true,
     false,
     false,
     false,
     {"a.txt", ".hidden.txt", "sub/c.txt", "sub/deep/d.txt", "sub/loop", ".dot/e.txt",
      "typed/plain.txt", "typed/elf.txt", "typed/fake.bin", "typed/mail.dat", "typed/raw.bin",
      "link-file", "link-dir", "dangling"}},
    {"folder mode following links: the loop is not entered, a dangling link is skipped",
     {},
     "",
     true,
     true,
     true,
     false,
     {"a.txt", ".hidden.txt", "sub/c.txt", "sub/deep/d.txt", "typed/plain.txt", "typed/elf.txt",
      "typed/fake.bin", "typed/mail.dat", "typed/raw.bin", "link-file=sub/c.txt",
      "link-dir/d.txt=sub/deep/d.txt"}},
    {"folder mode, text files only, by recorded type and by content",
     {},
     "",
     true,
     true,
     true,
     true,
     {"a.txt", ".hidden.txt", "sub/c.txt", "sub/deep/d.txt", "typed/plain.txt", "typed/fake.bin",
      "typed/mail.dat", "link-file=sub/c.txt", "link-dir/d.txt=sub/deep/d.txt"}},
    {"folder mode on a dot folder reads it", {}, ".dot", true, false, true, false, {".dot/e.txt"}},
    {"folder mode on an empty folder", {}, "empty", true, true, false, false, {}},
    {"selection without sub-folders: folders are not entered, a deleted item is skipped",
     {"a.txt", "sub", "gone.txt", ".dot", "typed/plain.txt"},
     "",
     false,
     false,
     true,
     false,
     {"a.txt", "typed/plain.txt"}},
    {"selection with sub-folders: a selected dot folder is skipped",
     {"a.txt", "sub", "gone.txt", ".dot", "typed/plain.txt"},
     "",
     true,
     false,
     true,
     false,
     {"a.txt", "sub/c.txt", "sub/deep/d.txt", "sub/loop", "typed/plain.txt"}},
    {"selection following links: the loop leads to the top once, folders on the way are not "
     "entered again",
     {"a.txt", "sub", "gone.txt", ".dot", "typed/plain.txt"},
     "",
     true,
     true,
     false,
     false,
     {"a.txt", "sub/c.txt", "sub/deep/d.txt", "sub/loop/a.txt=a.txt",
      "sub/loop/.hidden.txt=.hidden.txt", "sub/loop/.dot/e.txt=.dot/e.txt",
      "sub/loop/typed/plain.txt=typed/plain.txt", "sub/loop/typed/elf.txt=typed/elf.txt",
      "sub/loop/typed/fake.bin=typed/fake.bin", "sub/loop/typed/mail.dat=typed/mail.dat",
      "sub/loop/typed/raw.bin=typed/raw.bin", "sub/loop/link-file=sub/c.txt",
      "sub/loop/link-dir/d.txt=sub/deep/d.txt", ".dot/e.txt", "typed/plain.txt"}},
    {"selection of links, not followed: a folder link is a file of its own",
     {"link-dir", "link-file"},
     "",
     true,
     false,
     true,
     false,
     {"link-dir", "link-file"}},
    {"selection of links, followed: reported under their targets",
     {"link-dir", "link-file"},
     "",
     true,
     true,
     true,
     false,
     {"link-dir/d.txt=sub/deep/d.txt", "link-file=sub/c.txt"}},
};

// No file in the tree holds the word needle, and none needs to: a file's name is posted whether or
// not it matches, so searched_files shows the visits by themselves.
TEST_F(GrepperWalkTest, VisitsTheExpectedFilesInWalkOrder)
{
	for (const WalkCase& row : kWalkCases) {
		SCOPED_TRACE(row.name);
		Model model;
		model.fRecurseDirs = row.recurseDirs;
		model.fRecurseLinks = row.recurseLinks;
		model.fSkipDotDirs = row.skipDotDirs;
		model.fTextOnly = row.textOnly;
		if (row.selection.empty()) {
			std::string folder = row.folder[0] != '\0' ? Root() + "/" + row.folder : Root();
			set_folder_target(&model, folder);
		} else {
			// Selected, then deleted before the search reaches it.
			Write("gone.txt", "gone\n");
			std::vector<std::string> paths;
			for (const std::string& item : row.selection)
				paths.push_back(Root() + "/" + item);
			set_selection_target(&model, paths);
			// The deletion must follow the selection, so gone.txt is written anew for each such
			// row. It also comes before expected_order, which then reads the folder positions in
			// the state that the search will find.
			ASSERT_EQ(unlink((Root() + "/gone.txt").c_str()), 0);
		}

		std::vector<std::string> expected = expected_order(Root(), row.selection, row.expected);
		std::vector<BMessage> messages = run_search(&model, "needle");
		EXPECT_EQ(searched_files(messages), expected);
		ASSERT_FALSE(messages.empty());
		EXPECT_EQ(messages.back().what, uint32(MSG_SEARCH_FINISHED));
	}
}

// The file-name filter on the same tree: recursing, links as files, dot folders skipped.
struct FilterWalkCase {
	const char* name;
	std::vector<std::string> selection; // empty: folder mode on `folder`
	const char* folder;
	// Patterns separated by blanks or commas. A plain one includes files, one with an exclamation
	// mark excludes them, and one ending in a slash keeps the walk out of folders of that name,
	// with or without the mark.
	const char* filter;
	std::vector<std::string> expected;
};

// The visits that the fixed options give without a filter: links count as files, and .dot/e.txt is
// absent because dot folders are skipped. Rows whose filter has no effect expect this list.
const std::vector<std::string> kUnfiltered = {
    "a.txt",         "sub/c.txt",      "sub/deep/d.txt", "sub/loop",      "typed/plain.txt",
    "typed/elf.txt", "typed/fake.bin", "typed/mail.dat", "typed/raw.bin", "link-file",
    "link-dir",      "dangling",       ".hidden.txt"};

// An exclude wins over an include: with "*.txt,*.dat  !plain* !deep/", plain.txt fits *.txt but is
// dropped, d.txt lies in a folder that is not entered, and raw.bin fits no include. Chosen entries
// are exempt, so typed/raw.bin is searched under *.txt, while sub/c.txt, met inside a chosen
// folder, falls to !c*.
const FilterWalkCase kFilterWalkCases[] = {
    {"an empty filter walks as without one", {}, "", "", kUnfiltered},
    {"blanks and commas alone filter nothing", {}, "", " ,\t, ", kUnfiltered},
    {"include by name, a dot file too",
     {},
     "",
     "*.txt",
     {"a.txt", ".hidden.txt", "sub/c.txt", "sub/deep/d.txt", "typed/plain.txt", "typed/elf.txt"}},
    {"exclude by name",
     {},
     "",
     "!*.bin",
     {"a.txt", ".hidden.txt", "sub/c.txt", "sub/deep/d.txt", "sub/loop", "typed/plain.txt",
      "typed/elf.txt", "typed/mail.dat", "link-file", "link-dir", "dangling"}},
    {"folders not entered, with and without the exclamation mark",
     {},
     "",
     "deep/ !typed/",
     {"a.txt", ".hidden.txt", "sub/c.txt", "sub/loop", "link-file", "link-dir", "dangling"}},
    {"a folder pattern does not filter files of that name", {}, "", "link-*/", kUnfiltered},
    {"mixed includes, excludes and folders, commas and blanks",
     {},
     "",
     "*.txt,*.dat  !plain* !deep/",
     {"a.txt", ".hidden.txt", "sub/c.txt", "typed/elf.txt", "typed/mail.dat"}},
    {"the target folder is read whatever its name",
     {},
     "sub",
     "!sub/",
     {"sub/c.txt", "sub/deep/d.txt", "sub/loop"}},
    {"selection: a chosen file is searched whatever its name, chosen folders get the filter",
     {"typed/raw.bin", "sub", "a.txt"},
     "",
     "*.txt !c*",
     {"typed/raw.bin", "sub/deep/d.txt", "a.txt"}},
    {"selection: a chosen folder is entered whatever its name",
     {"sub", "typed"},
     "",
     "!sub/ !typed/ !deep/ *.txt",
     {"sub/c.txt", "typed/plain.txt", "typed/elf.txt"}},
};

TEST_F(GrepperWalkTest, TheFileNameFilterKeepsTheWalkOrder)
{
	for (const FilterWalkCase& row : kFilterWalkCases) {
		SCOPED_TRACE(row.name);
		Model model;
		// The options are those of the first row of kWalkCases, so a difference in the visits
		// comes from the filter alone.
		model.fRecurseDirs = true;
		model.fRecurseLinks = false;
		model.fSkipDotDirs = true;
		model.fTextOnly = false;
		model.fFileFilter = row.filter;
		if (row.selection.empty()) {
			std::string folder = row.folder[0] != '\0' ? Root() + "/" + row.folder : Root();
			set_folder_target(&model, folder);
		} else {
			std::vector<std::string> paths;
			for (const std::string& item : row.selection)
				paths.push_back(Root() + "/" + item);
			set_selection_target(&model, paths);
		}
		std::vector<std::string> expected = expected_order(Root(), row.selection, row.expected);
		std::vector<BMessage> messages = run_search(&model, "needle");
		EXPECT_EQ(searched_files(messages), expected);
		ASSERT_FALSE(messages.empty());
		EXPECT_EQ(messages.back().what, uint32(MSG_SEARCH_FINISHED));
	}
}

// With "Sort by Name" each folder is visited in name order, files and folders as they come,
// and the chosen entries in the order given; the reports, however many greps run at once, come
// in that order.
TEST(GrepperSortedWalkTest, VisitsEachFolderInNameOrderAndChosenEntriesAsGiven)
{
	TempTree tree;
	tree.MakeDir("t");
	tree.MakeDir("t/b-dir");
	// Written in an order that is not the expected one, so that the order of creation cannot pass
	// for the sorted one.
	const std::vector<std::string> names = {
	    "f10.txt", "Zed.txt",      "F1.txt",     "b-dir/x10.txt",    "apple.txt",
	    "f2.txt",  "b-dir/X1.txt", "Banana.txt", "\xc3\xa9mile.txt", "b-dir/x9.txt"};
	for (const std::string& name : names)
		tree.WriteFile("t/" + name, "a needle in " + name + "\n");
	// Case is ignored and digits compare as numbers, so F1, f2 and f10 follow each other where
	// plain text order would put f10 before f2. The files of b-dir come at the folder's own place,
	// between apple.txt and Banana.txt. Here the written order of the expected files is the one
	// checked.
	const struct {
		const char* what;
		std::vector<std::string> selection;
		std::vector<std::string> expected;
	} cases[] = {
	    {"a folder",
	     {},
	     {"apple.txt", "b-dir/X1.txt", "b-dir/x9.txt", "b-dir/x10.txt", "Banana.txt", "F1.txt",
	      "f2.txt", "f10.txt", "Zed.txt", "\xc3\xa9mile.txt"}},
	    {"chosen entries",
	     {"Zed.txt", "b-dir", "apple.txt"},
	     {"Zed.txt", "b-dir/X1.txt", "b-dir/x9.txt", "b-dir/x10.txt", "apple.txt"}},
	};
	for (const auto& row : cases) {
		SCOPED_TRACE(row.what);
		Model model;
		model.fSortByName = true;
		model.fTextOnly = false;
		if (row.selection.empty()) {
			set_folder_target(&model, tree.Path("t"));
		} else {
			std::vector<std::string> paths;
			for (const std::string& item : row.selection)
				paths.push_back(tree.Path("t/" + item));
			set_selection_target(&model, paths);
		}
		std::vector<std::string> expected;
		for (const std::string& item : row.expected)
			expected.push_back(tree.Path("t/" + item));
		std::vector<BMessage> messages = run_search(&model, "needle");
		EXPECT_EQ(searched_files(messages), expected);
		// Each file holds one matching line and so gives one result. Collecting the names from the
		// results as well shows that the results keep the order of the visits, which
		// searched_files alone would not prove.
		std::vector<std::string> reported;
		for (const BMessage& message : messages) {
			const char* name = nullptr;
			if (message.what == MSG_REPORT_RESULT && message.FindString("filename", &name) == B_OK)
				reported.push_back(name);
		}
		EXPECT_EQ(reported, expected);
	}
}

} // namespace
