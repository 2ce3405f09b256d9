#include "search/ShellEscape.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// What the shell makes of `text` escaped and put between double quotes.
std::string through_shell(const std::string& text)
{
	std::string command = "printf '%s' \"" + shell_escape(text) + "\"";
	FILE* pipe = popen(command.c_str(), "r");
	if (pipe == nullptr)
		return "<popen failed>";
	std::string output;
	char buffer[256];
	size_t count;
	while ((count = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
		output.append(buffer, count);
	pclose(pipe);
	return output;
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
		EXPECT_EQ(through_shell(text), text) << "escaped: " << shell_escape(text);
}

TEST(ShellEscapeTest, EscapesOnlyTheFourSpecialCharacters)
{
	EXPECT_EQ(shell_escape("a\"b$c`d\\e"), "a\\\"b\\$c\\`d\\\\e");
	EXPECT_EQ(shell_escape("'*?[]~!# \n"), "'*?[]~!# \n");
}
