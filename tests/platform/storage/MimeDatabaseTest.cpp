// The shared MIME database's sub-class chains and aliases, read from data folders made for the
// test, and from the desktop's own database.

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/storage/MimeDatabase.h"
#include "tests/platform/storage/StorageFixture.h"

namespace {

// Checks whether one MIME type counts as a kind of another, first against small made-up databases
// and then against the one installed on the machine. Each row of the table pairs a type with a
// possible ancestor and the expected answer, and a single MimeDatabase built from several folders
// answers them all. The installed database is asked only about a few common types.
struct KindCase {
	const char* type;
	const char* ancestor;
	// The relation runs from type up to ancestor and is not symmetric: JSON is a kind of
	// JavaScript here, but not the reverse.
	bool kind;
};

// The user's folder adds a type of its own and an alias; the system folder has the rest.
const KindCase kKindCases[] = {
    {"text/plain", "text/plain", true},
    {"application/json", "text/plain", true},
    {"application/JSON", "Text/Plain", true},
    {"text/javascript", "text/plain", true},
    {"application/x-mine", "text/plain", true},
    {"text/x-old-mine", "text/plain", true},
    {"application/json", "application/javascript", true},
    {"application/javascript", "application/json", false},
    {"image/png", "text/plain", false},
    {"application/x-unknown", "text/plain", false},
    {"application/x-loop", "text/plain", false},
    {"", "text/plain", false},
};

class MimeDatabaseTest : public StorageFixture {};

TEST_F(MimeDatabaseTest, FollowsSubclassChainsAndAliases)
{
	MakeFolder("user");
	MakeFolder("user/mime");
	// The parent is described only in the system folder, so entries of different folders must join
	// into one chain. text/x-old-mine goes by alias to application/x-mine, then json, javascript,
	// ecmascript and at last text/plain.
	MakeFile("user/mime/subclasses", "application/x-mine application/json\n");
	MakeFile("user/mime/aliases", "text/x-old-mine application/x-mine\n");
	MakeFolder("system");
	MakeFolder("system/mime");
	// ecmascript has two parents and text/plain is the second, so a search that follows just the
	// first one fails. The x-loop pair name each other as parent, and the lookup must still end
	// and answer false.
	MakeFile("system/mime/subclasses", "# comment\n"
	                                   "application/json application/javascript\n"
	                                   "application/javascript application/ecmascript\n"
	                                   "application/ecmascript application/x-executable\n"
	                                   "application/ecmascript text/plain\n"
	                                   "image/png application/octet-stream\n"
	                                   "odd-line-without-a-parent\n"
	                                   "application/x-loop application/x-loop2\n"
	                                   "application/x-loop2 application/x-loop\n");
	MakeFile("system/mime/aliases", "text/javascript application/javascript\n");
	// The middle folder does not exist, and it must not keep the system folder after it from being
	// read.
	MimeDatabase database({At("user"), At("missing"), At("system")});

	for (const KindCase& row : kKindCases) {
		SCOPED_TRACE(std::string(row.type) + " of " + row.ancestor);
		EXPECT_EQ(database.IsKindOf(row.type, row.ancestor), row.kind);
	}
	EXPECT_FALSE(database.IsKindOf(nullptr, "text/plain"));
}

TEST_F(MimeDatabaseTest, TheDesktopsDatabaseKnowsTheKindsOfText)
{
	// The answers depend on the MIME database installed where the test runs, not on files made by
	// the fixture.
	const MimeDatabase& database = MimeDatabase::Default();
	for (const char* type : {"application/json", "application/xml", "image/svg+xml",
	                         "application/x-shellscript", "text/javascript"}) {
		SCOPED_TRACE(type);
		EXPECT_TRUE(database.IsKindOf(type, "text/plain"));
	}
	EXPECT_FALSE(database.IsKindOf("image/png", "text/plain"));
}

} // namespace
