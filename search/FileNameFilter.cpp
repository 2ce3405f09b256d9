#include "search/FileNameFilter.h"

#include <fnmatch.h>

#include "platform/storage/Entry.h"
#include "platform/storage/StorageDefs.h"

namespace {

bool is_separator(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == ',';
}

// Splits the text at blanks and commas; a backslash keeps the character after it in the
// pattern, where fnmatch reads the pair as that character. False for a text that ends in a
// lone backslash.
bool split_patterns(const char* text, std::vector<std::string>* patterns)
{
	std::string current;
	for (const char* c = text; *c != '\0'; c++) {
		if (*c == '\\') {
			if (c[1] == '\0')
				return false;
			current += c[0];
			current += c[1];
			c++;
			continue;
		}
		if (is_separator(*c)) {
			if (!current.empty())
				patterns->push_back(current);
			current.clear();
			continue;
		}
		current += *c;
	}
	if (!current.empty())
		patterns->push_back(current);
	return true;
}

// The end of the bracket expression that starts at `open`, or npos when it is not closed.
// A "]" right after "[" or "[!" belongs to the set; "[:alpha:]" and the like are skipped.
size_t bracket_end(const std::string& pattern, size_t open)
{
	size_t i = open + 1;
	if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^'))
		i++;
	if (i < pattern.size() && pattern[i] == ']')
		i++;
	for (; i < pattern.size(); i++) {
		char c = pattern[i];
		if (c == '\\') {
			i++;
			continue;
		}
		if (c == ']')
			return i;
		if (c == '[' && i + 1 < pattern.size() &&
		    (pattern[i + 1] == ':' || pattern[i + 1] == '=' || pattern[i + 1] == '.')) {
			size_t end = pattern.find(std::string{pattern[i + 1], ']'}, i + 2);
			if (end == std::string::npos)
				return std::string::npos;
			i = end + 1;
		}
	}
	return std::string::npos;
}

bool brackets_closed(const std::string& pattern)
{
	for (size_t i = 0; i < pattern.size(); i++) {
		if (pattern[i] == '\\') {
			i++;
			continue;
		}
		if (pattern[i] != '[')
			continue;
		i = bracket_end(pattern, i);
		if (i == std::string::npos)
			return false;
	}
	return true;
}

bool has_slash(const std::string& pattern)
{
	for (size_t i = 0; i < pattern.size(); i++) {
		if (pattern[i] == '\\')
			i++;
		else if (pattern[i] == '/')
			return true;
	}
	return false;
}

bool matches_any(const std::vector<std::string>& patterns, const char* name)
{
	for (const std::string& pattern : patterns) {
		if (fnmatch(pattern.c_str(), name, 0) == 0)
			return true;
	}
	return false;
}

void set_error(BString* error, const std::string& pattern, const char* what)
{
	if (error == nullptr)
		return;
	error->SetTo("\"");
	*error << pattern.c_str() << "\" " << what;
}

} // namespace

status_t FileNameFilter::SetTo(const char* text, BString* error)
{
	fIncludes.clear();
	fExcludes.clear();
	fFolderExcludes.clear();
	if (error != nullptr)
		error->SetTo("");
	if (text == nullptr)
		return B_OK;

	std::vector<std::string> patterns;
	if (!split_patterns(text, &patterns)) {
		set_error(error, text, "ends in a lone \"\\\"");
		return B_BAD_VALUE;
	}
	std::vector<std::string> includes, excludes, folders;
	for (const std::string& pattern : patterns) {
		std::string body = pattern;
		bool exclude = body[0] == '!';
		if (exclude)
			body.erase(0, 1);
		bool folder = !body.empty() && body.back() == '/';
		if (folder)
			body.pop_back();
		const char* problem = nullptr;
		if (body.empty())
			problem = "names nothing";
		else if (has_slash(body))
			problem = "holds a \"/\": patterns match names, not paths";
		else if (!brackets_closed(body))
			problem = "has a \"[\" without its \"]\"";
		if (problem != nullptr) {
			set_error(error, pattern, problem);
			return B_BAD_VALUE;
		}
		if (folder)
			folders.push_back(body);
		else
			(exclude ? excludes : includes).push_back(body);
	}
	fIncludes = std::move(includes);
	fExcludes = std::move(excludes);
	fFolderExcludes = std::move(folders);
	return B_OK;
}

bool FileNameFilter::IsEmpty() const
{
	return fIncludes.empty() && fExcludes.empty() && fFolderExcludes.empty();
}

bool FileNameFilter::AcceptsFile(const char* name) const
{
	if (matches_any(fExcludes, name))
		return false;
	return fIncludes.empty() || matches_any(fIncludes, name);
}

bool FileNameFilter::AcceptsFolder(const char* name) const
{
	return !matches_any(fFolderExcludes, name);
}

bool FileNameFilter::Accepts(const BEntry& entry, bool isFolder) const
{
	if (isFolder ? fFolderExcludes.empty() : fIncludes.empty() && fExcludes.empty())
		return true;
	char name[B_FILE_NAME_LENGTH];
	// A name that cannot be read matches nothing: the entry is taken, as without a filter.
	if (entry.GetName(name) != B_OK)
		return true;
	return isFolder ? AcceptsFolder(name) : AcceptsFile(name);
}
