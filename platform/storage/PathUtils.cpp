/*
 * Builds and splits paths by text alone; the working folder is the only thing asked of the system.
 * A relative path is first put behind the working folder, then cut at its slashes into components
 * and rebuilt from those that survive. Joining ends in the same cleaning step, so both ways spell
 * a folder alike.
 */
#include "platform/storage/PathUtils.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "platform/storage/StorageDefs.h"

namespace {

std::string clean_absolute(const std::string& path)
{
	std::vector<std::string> parts;
	size_t start = 0;
	// With <=, a path that ends in a slash gives one last empty part, which is skipped; end + 1
	// then passes size() and ends the loop.
	while (start <= path.size()) {
		size_t end = path.find('/', start);
		if (end == std::string::npos)
			end = path.size();
		std::string part = path.substr(start, end - start);
		start = end + 1;
		if (part.empty() || part == ".")
			continue;
		if (part == "..") {
			// At the root there is nothing to drop, so "/../a" becomes "/a".
			if (!parts.empty())
				parts.pop_back();
			continue;
		}
		parts.push_back(std::move(part));
	}
	if (parts.empty())
		return "/";
	std::string result;
	for (const std::string& part : parts) {
		result += '/';
		result += part;
	}
	return result;
}

std::string working_folder()
{
	std::vector<char> buffer(4096);
	while (getcwd(buffer.data(), buffer.size()) == nullptr) {
		// ERANGE means only that the buffer is too short, so it doubles and tries again; other
		// errors fall back to the root.
		if (errno != ERANGE)
			return "/";
		buffer.resize(buffer.size() * 2);
	}
	return buffer.data();
}

} // namespace

std::string absolute_path_string(const char* path)
{
	if (path == nullptr || path[0] == '\0')
		return "";
	if (path[0] == '/')
		return clean_absolute(path);
	return clean_absolute(working_folder() + "/" + path);
}

std::string join_path_string(const std::string& dir, const char* path)
{
	if (path == nullptr || path[0] == '\0')
		return absolute_path_string(dir.c_str());
	if (path[0] == '/')
		return clean_absolute(path);
	return absolute_path_string((dir + "/" + path).c_str());
}

void split_path_string(const std::string& path, std::string* parent, std::string* leaf)
{
	if (path == "/" || path.empty()) {
		*parent = "/";
		*leaf = ".";
		return;
	}
	// "/a/b" gives "/a" and "b"; for "/a" the slash is at 0, and the parent must be "/", not an
	// empty string.
	size_t slash = path.rfind('/');
	*leaf = path.substr(slash + 1);
	*parent = slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool is_valid_leaf_name(const char* name)
{
	if (name == nullptr || name[0] == '\0')
		return false;
	if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
		return false;
	if (strchr(name, '/') != nullptr)
		return false;
	// The limit counts bytes and leaves room for the terminator: 255 bytes pass, 256 do not.
	return strlen(name) < size_t(B_FILE_NAME_LENGTH);
}
