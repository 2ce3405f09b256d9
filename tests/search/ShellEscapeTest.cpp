#include "search/ShellEscape.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace {

// Whether the shell makes of `text`, escaped and put between double quotes, the text itself: the
// shell compares it with the text handed over untouched in the environment.
bool survives_shell(const std::string& text)
{
	if (setenv("SHELL_ESCAPE_EXPECTED", text.c_str(), 1) != 0)
		return false;
	std::string command = "[ \"" + shell_escape(text) + "\" = \"$SHELL_ESCAPE_EXPECTED\" ]";
	int status = system(command.c_str());
	return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

TEST(ShellEscapeTest, ShellHandsTheTextOnUnchanged)
{
	const char* const texts[] = {
	    "plain/path.txt",
	    "a \"quoted\" name",
	    "$HOME and ${PATH}",
	    "`id` and $(id)",
	    "back\\slash\\",
	    "\\$ \\\" \\` \\\\",
	    "it's 'single' *?[a] ~ ! #",
	    "new\nline\tand tab",
	    "ünïcödé €",
	    "",
	};
	for (const char* text : texts)
		EXPECT_TRUE(survives_shell(text)) << text << " escaped: " << shell_escape(text);
}

TEST(ShellEscapeTest, EscapesOnlyTheFourSpecialCharacters)
{
	EXPECT_EQ(shell_escape("a\"b$c`d\\e"), "a\\\"b\\$c\\`d\\\\e");
	EXPECT_EQ(shell_escape("'*?[]~!# \n"), "'*?[]~!# \n");
}
