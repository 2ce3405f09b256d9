/*
 * Fills the credit names from "key: value" text and builds the About box's wording from them. The
 * constructor parses the built-in text, so an object starts with those names; SetTo and
 * SetToShipped run a file through the same Parse. Parse replaces the names together or, when it
 * recognises nothing, leaves them alone.
 */
#include "window/Credits.h"

#include <fstream>
#include <sstream>
#include <string>

#include "platform/support/Errors.h"
#include "window/CreditsBuiltIn.h"

namespace {

std::string trimmed(const std::string& text)
{
	const char* blanks = " \t\r\n";
	size_t first = text.find_first_not_of(blanks);
	if (first == std::string::npos)
		return std::string();
	size_t last = text.find_last_not_of(blanks);
	return text.substr(first, last - first + 1);
}

// Gives "." for a bare name and keeps the slash of the root: "/app" gives "/", "/bin/app" gives
// "/bin".
std::string directory_of(const std::string& path)
{
	size_t slash = path.rfind('/');
	if (slash == std::string::npos)
		return ".";
	return path.substr(0, slash == 0 ? 1 : slash);
}

} // namespace

Credits::Credits()
{
	(void)Parse(kBuiltInCredits);
}

status_t Credits::SetTo(const char* path)
{
	if (path == nullptr)
		return B_BAD_VALUE;
	std::ifstream file(path, std::ios::binary);
	if (!file)
		return B_ENTRY_NOT_FOUND;
	std::ostringstream text;
	text << file.rdbuf();
	if (file.bad())
		return B_IO_ERROR;
	return Parse(text.str().c_str());
}

status_t Credits::SetToShipped(const char* executablePath)
{
	if (executablePath == nullptr || executablePath[0] == '\0')
		return B_BAD_VALUE;
	std::string folder = directory_of(executablePath);
	// SetTo also fails on a file without known lines, so such a file beside the executable still
	// leads to the share folder.
	if (SetTo((folder + "/credits").c_str()) == B_OK)
		return B_OK;
	return SetTo((folder + "/../share/rummixfinder/credits").c_str());
}

status_t Credits::Parse(const char* text)
{
	// Values collect in locals first, so a failed parse changes no member. After a successful one,
	// keys absent from the text end up empty rather than keeping their old names.
	BString creator, creatorEmail, maintainer, maintainerEmail;
	std::vector<BString> contributors;
	std::istringstream lines(text);
	std::string line;
	bool any = false;
	while (std::getline(lines, line)) {
		line = trimmed(line);
		if (line.empty() || line[0] == '#')
			continue;
		// Only the first colon separates, so a value may contain colons itself.
		size_t colon = line.find(':');
		if (colon == std::string::npos)
			continue;
		std::string key = trimmed(line.substr(0, colon));
		BString value(trimmed(line.substr(colon + 1)).c_str());
		if (key == "creator")
			creator = value;
		else if (key == "creator-email")
			creatorEmail = value;
		else if (key == "maintainer")
			maintainer = value;
		else if (key == "maintainer-email")
			maintainerEmail = value;
		else if (key == "contributor" && !value.IsEmpty())
			contributors.push_back(value);
		else
			continue;
		any = true;
	}
	// A file without a single known line is not a credits file: keep what we have.
	if (!any)
		return B_BAD_DATA;
	fCreator = creator;
	fCreatorEmail = creatorEmail;
	fMaintainer = maintainer;
	fMaintainerEmail = maintainerEmail;
	fContributors = contributors;
	return B_OK;
}

BString Credits::ContributorSentence() const
{
	BString sentence;
	size_t count = fContributors.size();
	if (count == 0)
		return sentence;
	for (size_t i = 0; i < count; i++) {
		// With three names, i = 1 puts ", " and i = 2 puts " and " before its name.
		if (i > 0)
			sentence << (i == count - 1 ? " and " : ", ");
		sentence << fContributors[i];
	}
	sentence << ".";
	return sentence;
}

BString Credits::AboutText(const char* version) const
{
	BString text;
	// The name and version must stay first: GrepWindow sets the opening bytes of this text in
	// bold.
	text << "Rummixfinder"
	     << " " << (version != nullptr ? version : "") << "\n";
	text << "Get a grip on grep."
	     << "\n\n";
	text << "Rummixfinder lets you search the contents of your files."
	     << " "
	     << "It is primarily intended for use with text files."
	     << "\n\n";
	text << "Created by " << fCreator << "\n" << fCreatorEmail << "\n\n";
	text << "Maintained by " << fMaintainer << "\n" << fMaintainerEmail << "\n\n";
	text << "Contributed to by: " << ContributorSentence() << "\n";
	return text;
}
