#include "platform/storage/MimeDatabase.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unordered_set>

#include "platform/storage/XdgFolders.h"

namespace {

std::string lower(std::string text)
{
	std::transform(text.begin(), text.end(), text.begin(),
	               [](unsigned char c) { return char(std::tolower(c)); });
	return text;
}

// The pairs "first second" of one of the database's files; comments and odd lines are left
// out.
std::vector<std::pair<std::string, std::string>> read_pairs(const std::string& path)
{
	std::vector<std::pair<std::string, std::string>> pairs;
	std::ifstream in(path);
	std::string line;
	while (std::getline(in, line)) {
		if (line.empty() || line[0] == '#')
			continue;
		std::istringstream words(line);
		std::string first;
		std::string second;
		if (words >> first >> second)
			pairs.emplace_back(lower(first), lower(second));
	}
	return pairs;
}

} // namespace

MimeDatabase::MimeDatabase(const std::vector<std::string>& dataFolders)
{
	for (const std::string& folder : dataFolders) {
		ReadAliases(folder + "/mime/aliases");
		ReadSubclasses(folder + "/mime/subclasses");
	}
}

const MimeDatabase& MimeDatabase::Default()
{
	static const MimeDatabase database(xdg_data_folders());
	return database;
}

void MimeDatabase::ReadAliases(const std::string& path)
{
	// The first folder that names an alias wins, as the user's folder comes first.
	for (auto& [alias, type] : read_pairs(path))
		fAliases.emplace(alias, type);
}

void MimeDatabase::ReadSubclasses(const std::string& path)
{
	for (auto& [type, parent] : read_pairs(path)) {
		std::vector<std::string>& parents = fParents[type];
		if (std::find(parents.begin(), parents.end(), parent) == parents.end())
			parents.push_back(parent);
	}
}

std::string MimeDatabase::Canonical(std::string type) const
{
	type = lower(type);
	auto found = fAliases.find(type);
	return found != fAliases.end() ? found->second : type;
}

bool MimeDatabase::IsKindOf(const char* type, const char* ancestor) const
{
	if (type == nullptr || ancestor == nullptr)
		return false;
	const std::string goal = Canonical(ancestor);
	std::vector<std::string> pending{Canonical(type)};
	// A database that names a type among its own ancestors must not be walked for ever.
	std::unordered_set<std::string> seen;
	while (!pending.empty()) {
		std::string next = pending.back();
		pending.pop_back();
		if (next == goal)
			return true;
		if (!seen.insert(next).second)
			continue;
		auto parents = fParents.find(next);
		if (parents == fParents.end())
			continue;
		for (const std::string& parent : parents->second)
			pending.push_back(Canonical(parent));
	}
	return false;
}
