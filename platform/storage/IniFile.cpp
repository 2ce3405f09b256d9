/*
 * Parses line by line into nested maps, carrying the current group from a header to the key lines
 * below it; key lookups go through Group, and no lookup adds an entry.
 */
#include "platform/storage/IniFile.h"

#include <fstream>

namespace {

std::string trim(const std::string& text)
{
	size_t start = text.find_first_not_of(" \t\r");
	if (start == std::string::npos)
		return std::string();
	size_t end = text.find_last_not_of(" \t\r");
	return text.substr(start, end - start + 1);
}

} // namespace

status_t IniFile::Load(const std::string& path)
{
	// Cleared before the open, so a failed load leaves no groups from an earlier file.
	fGroups.clear();
	std::ifstream in(path);
	if (!in)
		return B_ENTRY_NOT_FOUND;
	// Points into fGroups; std::map keeps it valid while later headers add groups.
	std::map<std::string, std::string>* group = nullptr;
	std::string line;
	while (std::getline(in, line)) {
		line = trim(line);
		if (line.empty() || line[0] == '#')
			continue;
		if (line[0] == '[') {
			// A header is the whole line; a malformed one starts a group nothing asks for.
			group = line.back() == ']' ? &fGroups[line.substr(1, line.size() - 2)] : nullptr;
			continue;
		}
		// The first '=' splits the line: "Exec=a=b" gives the key "Exec" and the value "a=b".
		size_t equals = line.find('=');
		if (group == nullptr || equals == std::string::npos)
			continue;
		group->emplace(trim(line.substr(0, equals)), trim(line.substr(equals + 1)));
	}
	return B_OK;
}

bool IniFile::HasGroup(const std::string& group) const
{
	return fGroups.count(group) != 0;
}

bool IniFile::Has(const std::string& group, const std::string& key) const
{
	const std::map<std::string, std::string>* keys = Group(group);
	return keys != nullptr && keys->count(key) != 0;
}

std::string IniFile::Value(const std::string& group, const std::string& key) const
{
	const std::map<std::string, std::string>* keys = Group(group);
	if (keys == nullptr)
		return std::string();
	auto found = keys->find(key);
	return found != keys->end() ? found->second : std::string();
}

// The pointer leads into fGroups, so the next Load or the object's end invalidates it.
const std::map<std::string, std::string>* IniFile::Group(const std::string& group) const
{
	auto found = fGroups.find(group);
	return found != fGroups.end() ? &found->second : nullptr;
}
