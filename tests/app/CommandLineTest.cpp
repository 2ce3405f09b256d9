// The options: --help and --version print, "--" ends the options, everything else is a path.

#include "app/CommandLine.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// One command line and what must come of it. argv starts with the program name, and endOfOptions
// is the index in argv of the first "--", or -1 when there is none: for "rummixfinder a --
// --version --" it is 2.
struct ParseCase {
	std::vector<const char*> argv;
	CommandLine::Request request;
	int endOfOptions;
};

std::string printed(const std::function<void(FILE*)>& print)
{
	char* text = nullptr;
	size_t size = 0;
	FILE* out = open_memstream(&text, &size);
	print(out);
	// Closing the stream flushes it and brings text and size up to date, so the string is built
	// only afterwards. The buffer is then the caller's to free.
	fclose(out);
	std::string result(text, size);
	free(text);
	return result;
}

} // namespace

TEST(CommandLineTest, HelpAndVersionCountOnlyBeforeTheEndOfTheOptions)
{
	// Of --help and --version the first one wins, and a "--" hides only what follows it: "--help
	// --" still asks for help.
	const ParseCase cases[] = {
	    {{"rummixfinder"}, CommandLine::kRun, -1},
	    {{"rummixfinder", "a", "b"}, CommandLine::kRun, -1},
	    {{"rummixfinder", "--help"}, CommandLine::kHelp, -1},
	    {{"rummixfinder", "a", "--version"}, CommandLine::kVersion, -1},
	    {{"rummixfinder", "--version", "--help"}, CommandLine::kVersion, -1},
	    {{"rummixfinder", "--", "--help"}, CommandLine::kRun, 1},
	    {{"rummixfinder", "a", "--", "--version", "--"}, CommandLine::kRun, 2},
	    {{"rummixfinder", "--help", "--"}, CommandLine::kHelp, 2},
	    // Anything else stays a path, options of other programs included.
	    {{"rummixfinder", "-h", "--Help", "---", "-", "--helpful"}, CommandLine::kRun, -1},
	};
	for (const ParseCase& test : cases) {
		std::string joined;
		for (const char* argument : test.argv)
			joined += std::string(argument) + " ";
		SCOPED_TRACE(joined);
		// The vector has no null pointer after its last argument, so argc alone marks the end.
		const int argc = int(test.argv.size());
		EXPECT_EQ(CommandLine::Parse(argc, test.argv.data()), test.request);
		EXPECT_EQ(CommandLine::EndOfOptions(argc, test.argv.data()), test.endOfOptions);
	}
}

TEST(CommandLineTest, HelpNamesTheProgramAndEveryOption)
{
	const std::string help =
	    printed([](FILE* out) { CommandLine::PrintHelp(out, "/usr/local/bin/rummixfinder"); });
	// rfind from position 0 can match only at the very start, so the usage line must come first
	// and name the program without its folder.
	EXPECT_EQ(help.rfind("Usage: rummixfinder [--help | --version] [--] [PATH...]\n", 0), 0u)
	    << help;
	for (const char* option : {"  --help ", "  --version ", "  -- "})
		EXPECT_NE(help.find(option), std::string::npos) << option;
}

TEST(CommandLineTest, VersionComesFromTheExecutablesIdentity)
{
	// This test's executable carries the project's version, as the program does.
	EXPECT_EQ(printed([](FILE* out) { CommandLine::PrintVersion(out, "/proc/self/exe"); }),
	          "Rummixfinder " RUMMIXFINDER_VERSION "\n");
	EXPECT_EQ(printed([](FILE* out) { CommandLine::PrintVersion(out, "/nonexistent/program"); }),
	          "Rummixfinder\n");
}
