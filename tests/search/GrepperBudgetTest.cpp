// What a search lists once its budget of rows is spent: every line is still counted, whole
// lines are listed in order until one does not fit, and from there on each file's report only
// says how many of its lines were left out.

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "model/MessageCodes.h"
#include "model/Model.h"
#include "search/ResultBudget.h"
#include "tests/search/SearchTestSupport.h"

namespace {

// The report of a file, or nullptr when it has none.
const BMessage* report_of(const std::vector<BMessage>& messages, const std::string& path)
{
	for (const BMessage& message : messages) {
		const char* name = nullptr;
		if (message.what == MSG_REPORT_RESULT && message.FindString("filename", &name) == B_OK &&
		    path == name)
			return &message;
	}
	return nullptr;
}

int64 omitted_of(const std::vector<BMessage>& messages, const std::string& path)
{
	const BMessage* report = report_of(messages, path);
	int64 omitted = 0;
	if (report == nullptr || report->FindInt64("omitted", 0, &omitted) != B_OK)
		return 0;
	return omitted;
}

const std::string kLong = "needle" + std::string(3000, 'x') + "\n";

struct FileCase {
	std::string content;
	std::vector<std::string> listed;
	int64 omitted;
};

struct BudgetCase {
	const char* name;
	// Rows the run may list (the bytes are not what limits it here).
	int64 rows;
	std::vector<FileCase> files;
};

const BudgetCase kBudgetCases[] = {
    {"below the budget every line is listed",
     100,
     {{"needle 1\nneedle 2\n", {"1:needle 1\n", "2:needle 2\n"}, 0},
      {"needle 3\n", {"1:needle 3\n"}, 0}}},
    {"the budget ends inside a file; a later file only counts",
     3, // the first file's row and two of its lines
     {{"needle 1\nneedle 2\nneedle 3\nneedle 4\n", {"1:needle 1\n", "2:needle 2\n"}, 2},
      {"needle 5\nneedle 6\n", {}, 2}}},
    {"a long line that does not fit is left out with every line after it",
     3,
     {{"needle short\n" + kLong + "needle after\n", {"1:needle short\n"}, 2}}},
    {"a long line that fits is listed in its pieces",
     5,
     {{kLong + "needle\n",
       {"1:" + kLong.substr(0, 1021), kLong.substr(1021, 1023), kLong.substr(2044), "2:needle\n"},
       0}}},
    {"a binary file's row is listed past the budget",
     1,
     {{"needle 1\n", {}, 1}, {std::string("needle\0", 7) + "\n", {"Binary file matches"}, 0}}},
};

class GrepperBudgetTest : public ::testing::Test {
protected:
	void SetUp() override { setenv("LC_ALL", "C.UTF-8", 1); }
	void TearDown() override
	{
		ResultBudget::SetRunLimitsForTests({0, 0});
		unsetenv("LC_ALL");
	}

	TempTree fTree;
};

TEST_F(GrepperBudgetTest, ListsWholeLinesUntilTheBudgetIsSpentAndCountsTheRest)
{
	int number = 0;
	for (const BudgetCase& row : kBudgetCases) {
		SCOPED_TRACE(row.name);
		std::vector<std::string> paths;
		for (const FileCase& file : row.files) {
			const std::string relative = "files/case" + std::to_string(number++);
			fTree.WriteFile(relative, file.content);
			paths.push_back(fTree.Path(relative));
		}
		ResultBudget::SetRunLimitsForTests({row.rows, int64(1) << 40});
		Model model;
		model.fTextOnly = false;
		set_selection_target(&model, paths);

		std::vector<BMessage> messages = run_search(&model, "needle");
		EXPECT_EQ(error_texts(messages), std::vector<std::string>());
		for (size_t i = 0; i < paths.size(); i++) {
			SCOPED_TRACE(paths[i]);
			ASSERT_NE(report_of(messages, paths[i]), nullptr);
			EXPECT_EQ(result_texts(messages, paths[i]), row.files[i].listed);
			EXPECT_EQ(omitted_of(messages, paths[i]), row.files[i].omitted);
		}
	}
}

TEST_F(GrepperBudgetTest, TheBytesOfTheTextsCountAsWellAsTheRows)
{
	const std::string path = fTree.Path("files/bytes");
	fTree.WriteFile("files/bytes", "needle one\nneedle two\nneedle three\n");
	// The file's own row costs its path; then room for the first two lines' bytes only.
	const int64 room = int64(path.size() + std::string("1:needle one\n2:needle two\n").size());
	ResultBudget::SetRunLimitsForTests({int64(1) << 40, room});
	Model model;
	set_selection_target(&model, {path});

	std::vector<BMessage> messages = run_search(&model, "needle");
	EXPECT_EQ(result_texts(messages, path),
	          (std::vector<std::string>{"1:needle one\n", "2:needle two\n"}));
	EXPECT_EQ(omitted_of(messages, path), 1);
}

TEST(ResultBudgetTest, DefaultsListTwoMillionRowsWithinAQuarterOfMemoryAndAtMostOneAndAHalfGB)
{
	constexpr int64 kGB = int64(1) << 30;
	for (int64 memory : {4 * kGB, 8 * kGB, 24 * kGB, 256 * kGB}) {
		SCOPED_TRACE(memory / kGB);
		ResultBudget::Limits limits = ResultBudget::DefaultLimits(memory);
		EXPECT_GE(limits.rows, 2000000);
		// From eight GB on, two million rows of an ordinary length (a hundred bytes) fit.
		if (memory >= 8 * kGB) {
			EXPECT_GE(limits.bytes, 2000000 * 100);
		}
		// What the rows may take stays within the program's share.
		EXPECT_LE(limits.rows * 200 + limits.bytes * 3, std::min(memory / 4, 3 * kGB / 2));
	}
}

} // namespace
