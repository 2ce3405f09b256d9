// The user's folders from the environment, as the settings file and the file panel find them.

#include <optional>
#include <pwd.h>

#include "platform/storage/Entry.h"
#include "platform/storage/FindDirectory.h"
#include "platform/storage/Path.h"
#include "tests/platform/storage/StorageFixture.h"

namespace {

// Sets or clears environment variables for one scope and puts the old values back after.
class ScopedEnv {
public:
	ScopedEnv(const char* name, const char* value) : fName(name)
	{
		// The value is copied before the change, because the pointer from getenv may not stay
		// valid after setenv or unsetenv.
		if (const char* old = getenv(name))
			fOld = old;
		if (value != nullptr)
			setenv(name, value, 1);
		else
			unsetenv(name);
	}

	~ScopedEnv()
	{
		if (fOld)
			setenv(fName.c_str(), fOld->c_str(), 1);
		else
			unsetenv(fName.c_str());
	}

private:
	std::string fName;
	// Holds nothing if the variable was not set, which is different from set but empty. The
	// destructor then clears the variable.
	std::optional<std::string> fOld;
};

std::string password_home()
{
	struct passwd* entry = getpwuid(getuid());
	return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "<none>";
}

class FindDirectoryTest : public StorageFixture {};

TEST_F(FindDirectoryTest, FoldersFromTheEnvironment)
{
	const std::string home = At("home");
	const std::string config = At("config");
	struct Row {
		const char* name;
		directory_which which;
		std::optional<std::string> homeValue;   // nullopt: unset
		std::optional<std::string> configValue; // XDG_CONFIG_HOME
		std::optional<std::string> tmpValue;    // TMPDIR
		std::string expected;
	};
	// An empty or relative value counts as if the variable were not set, and the next source is
	// used: HOME falls back to the password database, and XDG_CONFIG_HOME to ".config" under the
	// home folder.
	const Row kRows[] = {
	    {"home from HOME", B_USER_DIRECTORY, home, config, std::nullopt, home},
	    {"home from the password database", B_USER_DIRECTORY, std::nullopt, config, std::nullopt,
	     password_home()},
	    {"relative HOME is ignored", B_USER_DIRECTORY, std::string("rel/home"), config,
	     std::nullopt, password_home()},
	    {"settings from XDG_CONFIG_HOME", B_USER_SETTINGS_DIRECTORY, home, config, std::nullopt,
	     config},
	    {"config from XDG_CONFIG_HOME", B_USER_CONFIG_DIRECTORY, home, config, std::nullopt,
	     config},
	    {"settings under HOME", B_USER_SETTINGS_DIRECTORY, home, std::nullopt, std::nullopt,
	     home + "/.config"},
	    {"empty XDG_CONFIG_HOME", B_USER_SETTINGS_DIRECTORY, home, std::string(""), std::nullopt,
	     home + "/.config"},
	    {"relative XDG_CONFIG_HOME", B_USER_SETTINGS_DIRECTORY, home, std::string("cfg"),
	     std::nullopt, home + "/.config"},
	    {"settings with neither", B_USER_SETTINGS_DIRECTORY, std::nullopt, std::nullopt,
	     std::nullopt, password_home() + "/.config"},
	    {"temp from TMPDIR", B_SYSTEM_TEMP_DIRECTORY, home, config, At("tmp"), At("tmp")},
	    {"temp default", B_SYSTEM_TEMP_DIRECTORY, home, config, std::nullopt, "/tmp"},
	};
	for (const Row& row : kRows) {
		SCOPED_TRACE(row.name);
		// All three variables are set or cleared for every row, so the environment of the test run
		// cannot affect the result. The old values return at the end of each turn.
		ScopedEnv homeEnv("HOME", row.homeValue ? row.homeValue->c_str() : nullptr);
		ScopedEnv configEnv("XDG_CONFIG_HOME",
		                    row.configValue ? row.configValue->c_str() : nullptr);
		ScopedEnv tmpEnv("TMPDIR", row.tmpValue ? row.tmpValue->c_str() : nullptr);
		BPath path;
		// Nothing in this test makes these folders, so the lookup must succeed for paths that do
		// not exist.
		ASSERT_EQ(find_directory(row.which, &path, false), B_OK);
		EXPECT_EQ(std::string(path.Path()), row.expected);
	}
}

TEST_F(FindDirectoryTest, CreatesOnRequestOnly)
{
	// None of the three levels exists, so creating on request has to make the parents too.
	const std::string config = At("nested/deeper/config");
	ScopedEnv configEnv("XDG_CONFIG_HOME", config.c_str());
	BPath path;
	ASSERT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path, false), B_OK);
	EXPECT_FALSE(BEntry(config.c_str()).Exists());

	ASSERT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path, true), B_OK);
	EXPECT_STREQ(path.Path(), config.c_str());
	struct stat st;
	ASSERT_EQ(stat(config.c_str(), &st), 0);
	EXPECT_TRUE(S_ISDIR(st.st_mode));
	// The mask keeps the bits for group and others: mode 0700 gives 0, while 0755 would give 055
	// and fail.
	EXPECT_EQ(st.st_mode & 077, 0u); // settings folders are private
	// Asking again when the folder already exists must succeed too.
	ASSERT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path, true), B_OK);

	MakeFile("blocker");
	// Nests inside configEnv and has saved its value. Destructors run in reverse order, so this
	// one restores config first and configEnv then restores the original value.
	ScopedEnv blocked("XDG_CONFIG_HOME", At("blocker").c_str());
	// A regular file stands where the folder should be, so it can neither be used nor created.
	EXPECT_NE(find_directory(B_USER_SETTINGS_DIRECTORY, &path, true), B_OK);
	EXPECT_EQ(find_directory(directory_which(1), &path), B_BAD_VALUE);
	EXPECT_EQ(find_directory(B_USER_DIRECTORY, nullptr), B_BAD_VALUE);
}

TEST_F(FindDirectoryTest, TooLongFails)
{
	// One byte longer than B_PATH_NAME_LENGTH. The path is absolute, so it is not passed over like
	// a relative HOME, and the error must be reported without falling back to the password
	// database.
	std::string longHome = "/" + std::string(B_PATH_NAME_LENGTH, 'h');
	ScopedEnv homeEnv("HOME", longHome.c_str());
	// Cleared so that the settings folder has to be built from the long HOME.
	ScopedEnv configEnv("XDG_CONFIG_HOME", nullptr);
	BPath path;
	EXPECT_EQ(find_directory(B_USER_DIRECTORY, &path), B_NAME_TOO_LONG);
	EXPECT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path), B_NAME_TOO_LONG);
}

} // namespace
