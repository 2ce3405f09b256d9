/*
 * Tests how credits are put into text, read from a file and found from the path of the executable.
 * CreditsFolder gives a test a folder that goes when the test ends, and with_contributors makes
 * credits with exactly the names given. The tests of the text set the fields directly, while those
 * of the reading write small files and look at the fields afterwards.
 */
#include "window/Credits.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/support/Errors.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// A private folder for one test, where it writes its credits files.
class CreditsFolder {
public:
	// ASSERT_ macros return from the function and cannot be used in a constructor, so a failure is
	// reported here and the test goes on.
	CreditsFolder() { EXPECT_TRUE(fFolder.Make("credits-test")) << fFolder.Error(); }
	std::string Write(const std::string& name, const std::string& text) const
	{
		// The name may contain folders, as in "share/rummixfinder/credits"; those are made first,
		// because a stream does not create them.
		fs::path path = fFolder.At(name);
		fs::create_directories(path.parent_path());
		// The stream is a temporary that closes at the end of the statement, so the text is in the
		// file before the path is returned.
		std::ofstream(path) << text;
		return path.string();
	}
	const std::string& Path() const { return fFolder.Path(); }

private:
	TempFolder fFolder;
};

Credits with_contributors(std::initializer_list<const char*> names)
{
	Credits credits;
	// New credits start with the built-in contributors, which would otherwise come before the
	// given names.
	credits.fContributors.clear();
	for (const char* name : names)
		credits.fContributors.push_back(name);
	return credits;
}

} // namespace

TEST(CreditsTest, ContributorSentenceKeepsItsShapeForAnyNumberOfNames)
{
	struct Case {
		std::initializer_list<const char*> names;
		const char* sentence;
	} cases[] = {
	    {{}, ""},
	    {{"Ann"}, "Ann."},
	    {{"Ann", "Bo"}, "Ann and Bo."},
	    {{"Ann", "Bo", "Cy"}, "Ann, Bo and Cy."},
	    {{"a", "b", "c", "d", "e", "f", "g"}, "a, b, c, d, e, f and g."},
	};
	for (const Case& row : cases) {
		Credits credits = with_contributors(row.names);
		// Names the row in a failure message, as all the rows share one check.
		SCOPED_TRACE(row.sentence);
		EXPECT_STREQ(credits.ContributorSentence().String(), row.sentence);
	}
}

// The 14 characters compared at the end are the 12 of the name, the blank and the line end.
TEST(CreditsTest, AboutTextIsBuiltFromItsPiecesInOrder)
{
	Credits credits = with_contributors({"the testers", "the packagers"});
	credits.fCreator = "Team A";
	credits.fCreatorEmail = "a@example.org";
	credits.fMaintainer = "Team B";
	credits.fMaintainerEmail = "b@example.org";
	EXPECT_STREQ(credits.AboutText("5.1").String(),
	             "Rummixfinder 5.1\nGet a grip on grep.\n\n"
	             "Rummixfinder lets you search the contents of your files. "
	             "It is primarily intended for use with text files.\n\n"
	             "Created by Team A\na@example.org\n\n"
	             "Maintained by Team B\nb@example.org\n\n"
	             "Contributed to by: the testers and the packagers.\n");
	// Without a version the first line is the name and a blank.
	EXPECT_EQ(std::string(credits.AboutText("").String()).substr(0, 14), "Rummixfinder \n");
}

TEST(CreditsTest, ReadsKeysCommentsAndContributorsInOrder)
{
	CreditsFolder folder;
	// The text mixes in a comment, an empty line, blanks around a value, a carriage return and an
	// unknown key between two contributors; none of them may show up in the values.
	std::string path = folder.Write("credits", "# comment\n\n"
	                                           "creator:  The Founders  \r\n"
	                                           "creator-email: f@example.org\n"
	                                           "maintainer: The Keepers\n"
	                                           "maintainer-email: k@example.org\n"
	                                           "contributor: one\n"
	                                           "unknown: ignored\n"
	                                           "contributor: two\n"
	                                           "contributor: three\n");
	Credits credits;
	ASSERT_EQ(credits.SetTo(path.c_str()), B_OK);
	EXPECT_STREQ(credits.fCreator.String(), "The Founders");
	EXPECT_STREQ(credits.fCreatorEmail.String(), "f@example.org");
	EXPECT_STREQ(credits.fMaintainer.String(), "The Keepers");
	EXPECT_STREQ(credits.fMaintainerEmail.String(), "k@example.org");
	EXPECT_STREQ(credits.ContributorSentence().String(), "one, two and three.");
}

TEST(CreditsTest, MissingOrForeignFileKeepsTheBuiltInNames)
{
	CreditsFolder folder;
	Credits credits;
	// The whole text is compared before and after, which covers names, addresses and contributors
	// at once.
	BString before = credits.AboutText("5.1");
	EXPECT_NE(credits.SetTo((folder.Path() + "/none").c_str()), B_OK);
	EXPECT_NE(credits.SetTo(folder.Write("other", "just some text\n").c_str()), B_OK);
	EXPECT_STREQ(credits.AboutText("5.1").String(), before.String());
	// The built-in names are the shipped file's: a team, never empty.
	EXPECT_FALSE(credits.fCreator.IsEmpty());
	EXPECT_FALSE(credits.fContributors.empty());
}

TEST(CreditsTest, ShippedFileIsFoundBesideTheExecutableOrInShare)
{
	CreditsFolder folder;
	// At first only the share folder has a file. The executable itself is never created, only its
	// folder, so the search has to work from the path alone.
	folder.Write("share/rummixfinder/credits", "creator: From Share\n");
	std::string exe = folder.Path() + "/bin/rummixfinder";
	fs::create_directories(folder.Path() + "/bin");
	Credits credits;
	EXPECT_EQ(credits.SetToShipped(exe.c_str()), B_OK);
	EXPECT_STREQ(credits.fCreator.String(), "From Share");

	// Now both places have a file, and the one beside the executable must win. The same object is
	// loaded again, so the new creator must also replace the old one.
	folder.Write("bin/credits", "creator: From Beside\n");
	EXPECT_EQ(credits.SetToShipped(exe.c_str()), B_OK);
	EXPECT_STREQ(credits.fCreator.String(), "From Beside");
}
