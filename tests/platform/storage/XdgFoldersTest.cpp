// The home folder and the XDG base folders, as the roster, the editor stand-in, the MIME
// database and the settings find them.

#include <map>
#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/storage/XdgFolders.h"

namespace {

using Folders = std::vector<std::string>;

// The returned lookup keeps its own copy of the variables, so it may outlive the map it was given,
// as with the temporary maps passed further down. A name that is not in the map reads as an empty
// string, so unset and empty variables look the same to the code under test.
environment_lookup lookup_in(const std::map<std::string, std::string>& variables)
{
	return [variables](const char* name) {
		auto found = variables.find(name);
		return found != variables.end() ? found->second : std::string();
	};
}

// Asks the password database for the real user's entry and never looks at HOME, so it gives the
// expected value for the fallback cases whatever environment the tests run in. Empty when there is
// no entry.
std::string password_home()
{
	struct passwd* entry = getpwuid(getuid());
	return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : std::string();
}

TEST(XdgFoldersTest, DataAndConfigFoldersFollowOneSetOfRules)
{
	// The last two rows build their expected paths from this; with an empty home they would expect
	// "/.local/share", so the test stops here instead.
	const std::string userHome = password_home();
	ASSERT_FALSE(userHome.empty());
	// Both lists are in search order, the user's own folder first. For example, "rel:/s1::" leaves
	// only /s1, and "/s2:/s1:/s2" after a data home of /s1 adds only /s2.
	struct Row {
		const char* what;
		std::map<std::string, std::string> variables;
		Folders data;
		Folders config;
	} rows[] = {
	    {"defaults under HOME",
	     {{"HOME", "/h"}},
	     {"/h/.local/share", "/usr/local/share", "/usr/share"},
	     {"/h/.config", "/etc/xdg"}},
	    {"the variables",
	     {{"HOME", "/h"},
	      {"XDG_DATA_HOME", "/d"},
	      {"XDG_DATA_DIRS", "/s1:/s2"},
	      {"XDG_CONFIG_HOME", "/c"},
	      {"XDG_CONFIG_DIRS", "/e1:/e2"}},
	     {"/d", "/s1", "/s2"},
	     {"/c", "/e1", "/e2"}},
	    {"relative entries are ignored",
	     {{"HOME", "/h"},
	      {"XDG_DATA_HOME", "rel"},
	      {"XDG_DATA_DIRS", "rel:/s1::"},
	      {"XDG_CONFIG_HOME", "rel"},
	      {"XDG_CONFIG_DIRS", "./x:/e1"}},
	     {"/h/.local/share", "/s1"},
	     {"/h/.config", "/e1"}},
	    {"a folder named again counts where it first comes",
	     {{"HOME", "/h"},
	      {"XDG_DATA_HOME", "/s1"},
	      {"XDG_DATA_DIRS", "/s2:/s1:/s2"},
	      {"XDG_CONFIG_DIRS", "/h/.config:/e1:/e1"}},
	     {"/s1", "/s2"},
	     {"/h/.config", "/e1"}},
	    {"no HOME: the password database's",
	     {},
	     {userHome + "/.local/share", "/usr/local/share", "/usr/share"},
	     {userHome + "/.config", "/etc/xdg"}},
	    {"a relative HOME: the password database's",
	     {{"HOME", "home"}, {"XDG_DATA_DIRS", "/s1"}},
	     {userHome + "/.local/share", "/s1"},
	     {userHome + "/.config", "/etc/xdg"}},
	};
	for (const Row& row : rows) {
		SCOPED_TRACE(row.what);
		EXPECT_EQ(xdg_data_folders(lookup_in(row.variables)), row.data);
		EXPECT_EQ(xdg_config_folders(lookup_in(row.variables)), row.config);
	}
}

TEST(XdgFoldersTest, HomeIsAnAbsoluteHomeVariableElseThePasswordDatabases)
{
	std::string home;
	ASSERT_EQ(find_home_folder(lookup_in({{"HOME", "/somewhere/else"}}), &home), B_OK);
	EXPECT_EQ(home, "/somewhere/else");
	for (const char* value : {"", "relative/home"}) {
		SCOPED_TRACE(value);
		// Emptied so that the answer of an earlier round cannot pass for this one's.
		home.clear();
		ASSERT_EQ(find_home_folder(lookup_in({{"HOME", value}}), &home), B_OK);
		EXPECT_EQ(home, password_home());
	}
}

} // namespace
