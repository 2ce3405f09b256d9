/*
 * Builds and takes apart absolute path strings. The string form of SetTo does the main work: it
 * makes the path absolute, adds the leaf, normalizes on request, and stores the result only if it
 * is short enough. Append and GetParent work out a new string and pass it back through SetTo, so
 * the same rules hold for their results. fStatus tells whether fPath may be used, and the
 * accessors return nullptr when it may not.
 */
#include "platform/storage/Path.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "platform/storage/Entry.h"
#include "platform/storage/PathUtils.h"

namespace {

std::string working_folder_prefix()
{
	char buffer[PATH_MAX];
	if (getcwd(buffer, sizeof(buffer)) == nullptr)
		return "/";
	return buffer;
}

// Makes a path absolute without touching its spelling otherwise; drops trailing slashes so that
// Leaf and GetParent see the last component.
std::string as_given(const char* path)
{
	std::string result = path;
	if (result[0] != '/') {
		// The root is handled apart so that "a" in "/" becomes "/a" and not "//a".
		std::string base = working_folder_prefix();
		result = base == "/" ? "/" + result : base + "/" + result;
	}
	while (result.size() > 1 && result.back() == '/')
		result.pop_back();
	return result;
}

std::string normalized(const std::string& path)
{
	// realpath resolves links and dot components but fails if a component does not exist; the path
	// is then made absolute by absolute_path_string instead. Passing nullptr makes realpath
	// allocate the result, which has to be freed here.
	char* resolved = realpath(path.c_str(), nullptr);
	if (resolved == nullptr)
		return absolute_path_string(path.c_str());
	std::string result = resolved;
	free(resolved);
	return result;
}

} // namespace

BPath::BPath() : fStatus(B_NO_INIT)
{
}

BPath::BPath(const char* dir, const char* leaf, bool normalize) : fStatus(B_NO_INIT)
{
	(void)SetTo(dir, leaf, normalize); // the outcome is InitCheck's
}

BPath::BPath(const BEntry* entry) : fStatus(B_NO_INIT)
{
	(void)SetTo(entry);
}

BPath::BPath(const entry_ref* ref) : fStatus(B_NO_INIT)
{
	(void)SetTo(ref);
}

BPath::BPath(const BPath& other) = default;
BPath& BPath::operator=(const BPath& other) = default;

BPath& BPath::operator=(const char* path)
{
	if (path == nullptr)
		Unset();
	else
		(void)SetTo(path); // the outcome is InitCheck's
	return *this;
}

BPath::~BPath() = default;

status_t BPath::SetTo(const char* path, const char* leaf, bool normalize)
{
	if (path == nullptr || path[0] == '\0') {
		Unset();
		return fStatus = B_BAD_VALUE;
	}
	// An absolute leaf is refused, since joining it to the folder would have no clear meaning.
	if (leaf != nullptr && leaf[0] == '/') {
		Unset();
		return fStatus = B_BAD_VALUE;
	}
	std::string result = as_given(path);
	if (leaf != nullptr && leaf[0] != '\0')
		result = (result == "/" ? "/" : result + "/") + leaf;
	if (normalize)
		result = normalized(result);
	// The leaf may have brought its own trailing slash: "/a" with "b/" gives "/a/b/", cut here to
	// "/a/b". The size test keeps "/" whole.
	while (result.size() > 1 && result.back() == '/')
		result.pop_back();
	if (result.size() >= size_t(B_PATH_NAME_LENGTH)) {
		Unset();
		return fStatus = B_NAME_TOO_LONG;
	}
	// fPath is replaced only now, after path and leaf have been copied into result, so either may
	// point into this object's own string.
	fPath = std::move(result);
	return fStatus = B_OK;
}

status_t BPath::SetTo(const BEntry* entry)
{
	if (entry == nullptr) {
		Unset();
		return fStatus = B_BAD_VALUE;
	}
	status_t status = entry->GetPath(this);
	if (status != B_OK)
		fStatus = status;
	return status;
}

status_t BPath::SetTo(const entry_ref* ref)
{
	if (ref == nullptr) {
		Unset();
		return fStatus = B_BAD_VALUE;
	}
	BEntry entry(ref);
	return SetTo(&entry);
}

void BPath::Unset()
{
	fPath.clear();
	fStatus = B_NO_INIT;
}

status_t BPath::InitCheck() const
{
	return fStatus;
}

status_t BPath::Append(const char* path, bool normalize)
{
	if (fStatus != B_OK)
		return fStatus;
	if (path == nullptr || path[0] == '/')
		return B_BAD_VALUE;
	// An empty addition changes nothing, but with normalize set it still goes on, which normalizes
	// the current path in place.
	if (path[0] == '\0' && !normalize)
		return B_OK;
	std::string current = fPath;
	return SetTo(current.c_str(), path, normalize);
}

status_t BPath::GetParent(BPath* path) const
{
	if (path == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	if (fPath == "/")
		return B_ENTRY_NOT_FOUND;
	size_t slash = fPath.rfind('/');
	// "/a/b" has its last slash at 2 and gives "/a"; "/a" has it at 0, where substr would give an
	// empty string, so the root is named outright.
	std::string parent = slash == 0 ? std::string("/") : fPath.substr(0, slash);
	return path->SetTo(parent.c_str());
}

const char* BPath::Path() const
{
	return fStatus == B_OK ? fPath.c_str() : nullptr;
}

const char* BPath::Leaf() const
{
	if (fStatus != B_OK)
		return nullptr;
	// For "/" this points at the terminator, so the root's leaf is an empty string and not
	// nullptr.
	return fPath.c_str() + fPath.rfind('/') + 1;
}

bool BPath::operator==(const BPath& other) const
{
	if (fStatus != B_OK || other.fStatus != B_OK)
		return fStatus != B_OK && other.fStatus != B_OK;
	return fPath == other.fPath;
}

bool BPath::operator==(const char* path) const
{
	// An unset path equals a null pointer and nothing else.
	if (fStatus != B_OK || path == nullptr)
		return fStatus != B_OK && path == nullptr;
	return fPath == path;
}
