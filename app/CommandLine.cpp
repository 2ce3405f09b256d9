/*
 * Decides from argv whether the program prints something and ends, or runs. PrintIfAsked acts on
 * the answer from Parse. Parse and EndOfOptions scan alike, from argv[1] up to argc or a null
 * entry, and compare with the same marker, so they agree on where the options end.
 */
#include "app/CommandLine.h"

#include <cstring>

#include "platform/storage/AppFileInfo.h"
#include "platform/storage/File.h"

namespace {

constexpr const char* kEndOfOptions = "--";

const char* base_name(const char* path)
{
	if (path == nullptr || path[0] == '\0')
		return "rummixfinder";
	const char* slash = strrchr(path, '/');
	// "/usr/bin/tool" gives "tool"; a path that ends in a slash is returned whole.
	return slash != nullptr && slash[1] != '\0' ? slash + 1 : path;
}

} // namespace

CommandLine::Request CommandLine::Parse(int argc, const char* const* argv)
{
	// The first match wins: "--version --help" gives kVersion, while "-- --help" gives kRun.
	for (int i = 1; i < argc && argv[i] != nullptr; i++) {
		if (strcmp(argv[i], kEndOfOptions) == 0)
			break;
		if (strcmp(argv[i], "--help") == 0)
			return kHelp;
		if (strcmp(argv[i], "--version") == 0)
			return kVersion;
	}
	return kRun;
}

int CommandLine::EndOfOptions(int argc, const char* const* argv)
{
	for (int i = 1; i < argc && argv[i] != nullptr; i++) {
		if (strcmp(argv[i], kEndOfOptions) == 0)
			return i;
	}
	return -1;
}

bool CommandLine::PrintIfAsked(int argc, const char* const* argv)
{
	switch (Parse(argc, argv)) {
	case kHelp:
		PrintHelp(stdout, argc > 0 ? argv[0] : nullptr);
		break;
	case kVersion:
		// On Linux this link leads to the running executable, so the lookup depends on neither
		// argv[0] nor the search path.
		PrintVersion(stdout, "/proc/self/exe");
		break;
	case kRun:
		return false;
	}
	fflush(stdout);
	return true;
}

void CommandLine::PrintHelp(FILE* out, const char* program)
{
	fprintf(out,
	        "Usage: %s [--help | --version] [--] [PATH...]\n"
	        "Search the contents of files for a text and list the matching files with their\n"
	        "matching lines.\n"
	        "\n"
	        "Opens a search window on the files and folders named, one window for all of\n"
	        "them; with none, an empty window. When Rummixfinder runs already, the window\n"
	        "opens there. Paths that do not exist are reported and left out.\n"
	        "\n"
	        "  --help     show this help and exit\n"
	        "  --version  show the version and exit\n"
	        "  --         end of the options: every argument after it is a path, even one\n"
	        "             that begins with a dash\n"
	        "\n"
	        "Every other argument is a path.\n",
	        base_name(program));
}

void CommandLine::PrintVersion(FILE* out, const char* executable)
{
	BFile file(executable, B_READ_ONLY);
	BAppFileInfo info;
	version_info version;
	// The checks run in order and stop at the first failure; `version` is read only after all
	// three succeed.
	if (file.InitCheck() == B_OK && info.SetTo(&file) == B_OK &&
	    info.GetVersionInfo(&version, B_APP_VERSION_KIND) == B_OK) {
		fprintf(out, "Rummixfinder %u.%u.%u\n", unsigned(version.major), unsigned(version.middle),
		        unsigned(version.minor));
		return;
	}
	fprintf(out, "Rummixfinder\n");
}
