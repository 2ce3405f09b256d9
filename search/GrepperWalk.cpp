// The walk: the targets the user chose and the folders below them, one file at a time
// (GetNextName), in name order when asked, leaving out what the options, the name filter and git
// leave out, and the errors of folders and files it could not open.

#include "search/Grepper.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "platform/storage/Directory.h"
#include "platform/storage/Entry.h"
#include "platform/storage/MimeDatabase.h"
#include "platform/storage/MimeType.h"
#include "platform/storage/Node.h"
#include "platform/storage/NodeInfo.h"
#include "platform/storage/Path.h"
#include "search/GitIgnore.h"
#include "search/NameOrder.h"
#include "search/SearchPaths.h"

namespace {

// A folder or file that cannot be opened for lack of descriptors or memory is not one the
// user chose to leave out, unlike one that cannot be read: its skipping must show.
bool is_resource_error(status_t status)
{
	return status == B_FROM_POSIX_ERROR(EMFILE) || status == B_FROM_POSIX_ERROR(ENFILE) ||
	       status == B_NO_MEMORY;
}

std::string resource_error_text(const char* path, const char* what, status_t status)
{
	std::string text = path != nullptr ? path : "";
	text += ": There was a problem opening the ";
	text += what;
	text += " (";
	const char* reason = strerrordesc_np(B_TO_POSIX_ERROR(status));
	text += reason != nullptr ? reason : "unknown error";
	text += ").";
	return text;
}

// A pipe, socket or device, itself or behind a link that is not followed.
bool is_special_file(const BEntry& entry, const struct stat& st)
{
	struct stat target = st;
	if (S_ISLNK(st.st_mode) && stat(entry.PathString(), &target) != 0)
		return false; // a broken link: grep reports it like any missing file
	return S_ISFIFO(target.st_mode) || S_ISSOCK(target.st_mode) || S_ISCHR(target.st_mode) ||
	       S_ISBLK(target.st_mode);
}

} // namespace

void Grepper::OpenTopFolder()
{
	// A reader that fails to open yields no entries; in selection mode it is never read.
	BDirectory* dir = new BDirectory(&fRequest.fDirectory);
	(void)dir->Rewind(); // fails only for a reader that did not open
	entry_ref unused;
	bool folderMode = fRequest.fSelectedFiles.FindRef("refs", 0, &unused) != B_OK;
	if (folderMode && is_resource_error(dir->InitCheck())) {
		BPath folder(&fRequest.fDirectory);
		fWalkError = resource_error_text(folder.Path(), "folder", dir->InitCheck());
	}
	fDirectories.AddItem(dir);
	fLevels.emplace_back();
	fCurrentDir = dir;
}

bool Grepper::GetNextName(char* path, std::string* walkError)
{
	walkError->clear();
	if (TakeWalkError(walkError))
		return true;
	BEntry entry;
	for (;;) {
		// Looked at between every two entries: a walk that finds no file to search for a long
		// time (links that multiply the paths, a folder of files the options leave out) still
		// ends at once on a Cancel.
		if (fMustCancel)
			return false;
		int32 refsTaken = fCurrentRef;
		if (!GetNextEntry(entry))
			return false;
		struct stat st;
		if (entry.GetStat(&st) != B_OK)
			continue;
		// An entry chosen by hand is taken whatever its name.
		if (fCurrentRef == refsTaken && !fNameFilter.Accepts(entry, S_ISDIR(st.st_mode))) {
			if (!S_ISDIR(st.st_mode))
				fFilteredOut++;
			continue;
		}
		// What git ignores is not searched, and an ignored folder is not entered, unless the
		// user chose it.
		bool checkBelow = fLevels.back().checkIgnored;
		if (fGitIgnore != nullptr && checkBelow &&
		    fGitIgnore->IsIgnored(entry.PathString(), S_ISDIR(st.st_mode))) {
			if (fCurrentRef == refsTaken)
				continue;
			checkBelow = false;
		}
		if (S_ISDIR(st.st_mode)) {
			size_t levels = fLevels.size();
			ExamineSubdir(entry);
			if (fLevels.size() > levels)
				fLevels.back().checkIgnored = checkBelow;
			if (TakeWalkError(walkError))
				return true;
			continue;
		}
		// grep would wait for ever on a pipe or device met in a folder, and with it the
		// window's Cancel; one the user selected by itself is searched as asked.
		bool selected = fCurrentRef != refsTaken;
		if (!selected && is_special_file(entry, st))
			continue;
		fNameChosenByHand = selected;
		if (ExamineFile(entry, path))
			return true;
		if (TakeWalkError(walkError))
			return true;
	}
}

bool Grepper::TakeWalkError(std::string* walkError)
{
	if (fWalkError.empty())
		return false;
	walkError->swap(fWalkError);
	fWalkError.clear();
	return true;
}

bool Grepper::GetNextEntry(BEntry& entry)
{
	if (fDirectories.CountItems() == 1)
		return GetTopEntry(entry);
	return GetSubEntry(entry);
}

bool Grepper::GetTopEntry(BEntry& entry)
{
	entry_ref ref;
	if (fRequest.fSelectedFiles.FindRef("refs", fCurrentRef, &ref) == B_OK) {
		(void)entry.SetTo(&ref, fRequest.fRecurseLinks); // a bad ref fails at the stat
		fCurrentRef++;
		return true;
	}
	if (fCurrentRef > 0)
		return false;
	// A search of the folder that holds the temporary files would read its own output.
	if (IsTemporaryHolder(fCurrentDir))
		return false;
	return ReadNextEntry(entry) == B_OK;
}

bool Grepper::GetSubEntry(BEntry& entry)
{
	if (ReadNextEntry(entry) == B_OK)
		return true;

	// The end of the folder, or an error in it: go on with the folder that contained it.
	delete static_cast<BDirectory*>(fDirectories.RemoveItem(fDirectories.CountItems() - 1));
	fLevels.pop_back();
	fCurrentDir = static_cast<BDirectory*>(fDirectories.LastItem());
	if (fDirectories.CountItems() == 1)
		return GetTopEntry(entry);
	return GetSubEntry(entry);
}

void Grepper::ExamineSubdir(BEntry& entry)
{
	if (!fRequest.fRecurseDirs)
		return;
	if (fRequest.fSkipDotDirs) {
		char name[B_FILE_NAME_LENGTH];
		if (entry.GetName(name) == B_OK && name[0] == '.')
			return;
	}

	BDirectory* dir = new BDirectory(&entry);
	// A link that leads back into a folder being read would be walked without end, and the
	// folder of the temporary files holds the output of this and other searches.
	if (dir->InitCheck() != B_OK || IsOnStack(dir) || IsTemporaryHolder(dir)) {
		if (is_resource_error(dir->InitCheck()))
			fWalkError = resource_error_text(entry.PathString(), "folder", dir->InitCheck());
		delete dir;
		return;
	}
	fDirectories.AddItem(dir);
	fLevels.emplace_back();
	fCurrentDir = dir;
}

status_t Grepper::ReadNextEntry(BEntry& entry)
{
	if (!fRequest.fSortByName)
		return fCurrentDir->GetNextEntry(&entry, fRequest.fRecurseLinks);
	Level& level = fLevels.back();
	if (!level.listed)
		ListInNameOrder();
	if (level.next >= level.entries.size())
		return B_ENTRY_NOT_FOUND;
	BEntry& listed = level.entries[level.next++];
	// Followed, a link stands for its target, as the reader would have delivered it; a broken
	// one fails at the stat like any other.
	if (fRequest.fRecurseLinks && listed.IsSymLink())
		(void)entry.SetTo(listed.PathString(), true);
	else
		entry = listed;
	listed.Unset();
	return B_OK;
}

void Grepper::ListInNameOrder()
{
	Level& level = fLevels.back();
	level.listed = true;
	// An error in the middle of the folder ends its reading, as it does unsorted. A Cancel
	// ends it too, between any two entries.
	BEntry entry;
	while (!fMustCancel && fCurrentDir->GetNextEntry(&entry, false) == B_OK)
		level.entries.push_back(entry);
	// Each entry's path is its folder's, a slash and its name.
	auto name_of = [](const BEntry& listed) {
		const char* path = listed.PathString();
		const char* slash = strrchr(path, '/');
		return std::string(slash != nullptr ? slash + 1 : path);
	};
	std::vector<std::pair<std::string, size_t>> names;
	names.reserve(level.entries.size());
	for (size_t i = 0; i < level.entries.size(); i++)
		names.emplace_back(name_of(level.entries[i]), i);
	std::sort(names.begin(), names.end(),
	          [](const auto& a, const auto& b) { return name_order_less(a.first, b.first); });
	std::vector<BEntry> sorted;
	sorted.reserve(names.size());
	for (const auto& name : names)
		sorted.push_back(level.entries[name.second]);
	level.entries.swap(sorted);
}

bool Grepper::IsOnStack(const BDirectory* dir) const
{
	for (int32 i = 0; i < fDirectories.CountItems(); i++) {
		const BDirectory* open = static_cast<const BDirectory*>(fDirectories.ItemAt(i));
		if (open->InitCheck() == B_OK && open->Device() == dir->Device() &&
		    open->Inode() == dir->Inode()) {
			return true;
		}
	}
	return false;
}

bool Grepper::IsTemporaryHolder(const BDirectory* dir) const
{
	return dir->InitCheck() == B_OK && is_temporary_holder(dir->Device(), dir->Inode());
}

bool Grepper::ExamineFile(BEntry& entry, char* path)
{
	BPath entryPath;
	if (entry.GetPath(&entryPath) != B_OK || entryPath.Path() == nullptr)
		return false;
	// A path that does not fit would name another file once cut short.
	size_t length = strlen(entryPath.Path());
	if (length >= size_t(B_PATH_NAME_LENGTH))
		return false;
	memcpy(path, entryPath.Path(), length + 1);

	if (!fRequest.fTextOnly)
		return true;

	BNode node(&entry);
	char type[B_MIME_TYPE_LENGTH];
	status_t status = node.InitCheck();
	if (status == B_OK) {
		BNodeInfo info(&node);
		status = info.GetType(type);
	}
	if (status != B_OK) {
		if (is_resource_error(status))
			fWalkError = resource_error_text(path, "file", status);
		return false;
	}
	BMimeType mimeType(type);
	BMimeType supertype;
	if (mimeType.GetSupertype(&supertype) != B_OK || supertype.Type() == nullptr)
		return false;
	if (strcmp(supertype.Type(), "text") == 0 || strcmp(supertype.Type(), "message") == 0)
		return true;
	// JSON, XML, SVG, shell scripts and the like are text by their ancestry.
	return MimeDatabase::Default().IsKindOf(type, "text/plain");
}