#include "search/Grepper.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "model/MessageCodes.h"
#include "model/Model.h"
#include "platform/app/Looper.h"
#include "platform/app/Message.h"
#include "platform/storage/Directory.h"
#include "platform/storage/Entry.h"
#include "platform/storage/MimeDatabase.h"
#include "platform/storage/MimeType.h"
#include "platform/storage/Node.h"
#include "platform/storage/NodeInfo.h"
#include "platform/storage/Path.h"
#include "platform/textencoding/UTF8.h"
#include "search/GrepCommand.h"
#include "search/SearchPaths.h"
#include "search/ShellCommand.h"
#include "search/Utf8Strdup.h"

namespace {

// The search text's bytes that grep would read as pattern syntax (or, for the dash, as the
// start of an option): each gets a backslash for grep. The question mark, the plus and the
// apostrophe are literal in grep's basic syntax and get none: with a backslash GNU grep reads
// them as the operators "optional", "one or more" and "end of text", so that a search for
// "a+b" or "it's" would not find those words.
bool is_grep_special(char c)
{
	return c != '\0' && strchr(".,[]*-:^", c) != nullptr;
}

} // namespace

Grepper::Grepper(const char* pattern, Model* model)
    : fDirectories(10), fCurrentDir(nullptr), fCurrentRef(0), fPattern(nullptr), fModel(model),
      fThreadId(-1), fMustCancel(false), fMustWait(false)
{
	if (pattern == nullptr)
		pattern = "";

	SetPattern(GrepCommand::SearchText(fModel->fEncoding, pattern).c_str());

	// The window refuses to start with a malformed filter; one here would filter nothing.
	(void)fNameFilter.SetTo(fModel->fFileFilter.String());

	// A reader that fails to open yields no entries; in selection mode it is never read.
	BDirectory* dir = new BDirectory(&fModel->fDirectory);
	(void)dir->Rewind(); // fails only for a reader that did not open
	fDirectories.AddItem(dir);
	fCurrentDir = dir;
}

Grepper::~Grepper()
{
	// The window destroys a finished worker without waiting for its thread; the thread has
	// nothing left to do but return, so this wait is short.
	if (fMustWait)
		Cancel();

	free(fPattern);
	while (!fDirectories.IsEmpty())
		delete static_cast<BDirectory*>(fDirectories.RemoveItem(fDirectories.CountItems() - 1));
}

void Grepper::Start()
{
	if (fMustWait)
		return;

	thread_id thread = spawn_thread(SpawnThread, "GrepperThread", B_NORMAL_PRIORITY, this);
	if (thread < 0) {
		// Without a worker the run is over before it began.
		BMessage message(MSG_SEARCH_FINISHED);
		fModel->fTarget->PostMessage(&message);
		return;
	}
	fThreadId = thread;
	fMustWait = true;
	(void)resume_thread(fThreadId); // the thread was just made suspended
}

void Grepper::Cancel()
{
	fMustCancel = true;
	if (!fMustWait)
		return;

	status_t result;
	(void)wait_for_thread(fThreadId, &result); // the thread body always returns 0
	fMustWait = false;
}

status_t Grepper::SpawnThread(void* data)
{
	return static_cast<Grepper*>(data)->GrepperThread();
}

status_t Grepper::GrepperThread()
{
	BMessage message;
	char path[B_PATH_NAME_LENGTH];
	char escaped[2 * B_PATH_NAME_LENGTH];

	// The temporary file lives in a fresh private folder of this run, so that no other user
	// can reach it, and searches in other processes cannot share it.
	std::string folder;
	std::string tempPath;
	std::vector<char> escapedTemp;
	if (make_search_folder(&folder) == B_OK) {
		char name[64];
		snprintf(name, sizeof(name), "/Rummixfinder%ld", long(fThreadId));
		tempPath = folder + name;
		escapedTemp.assign(2 * tempPath.size() + 1, '\0');
		memcpy(escapedTemp.data(), tempPath.c_str(), tempPath.size() + 1);
		EscapeSpecialChars(escapedTemp.data());
	}

	const GrepCommand command(fPattern, fModel->fCaseSensitive, fModel->fTextOnly,
	                          fModel->fEncoding);
	BLooper* target = fModel->fTarget;

	while (!fMustCancel && GetNextName(path)) {
		message.MakeEmpty();
		message.what = MSG_REPORT_FILE_NAME;
		message.AddString("filename", path);
		target->PostMessage(&message);

		message.MakeEmpty();
		message.what = MSG_REPORT_RESULT;
		message.AddString("filename", path);
		entry_ref ref;
		BEntry entry(path);
		(void)entry.GetRef(&ref); // an unset ref is reported as it is
		message.AddRef("ref", &ref);

		strcpy(escaped, path);
		EscapeSpecialChars(escaped);

		bool ran = false;
		int waitStatus = 0;
		if (!tempPath.empty()) {
			std::string line = command.CommandLine(escaped, escapedTemp.data());
			ran = run_shell_command(line.c_str(), false, &waitStatus) == B_OK;
		}

		GrepOutcome outcome = command.ReadResult(ran, waitStatus, tempPath.c_str(), &message);
		if (outcome == GrepOutcome::kFailed) {
			std::string error = escaped;
			error += ": There was a problem running grep.";
			message.MakeEmpty();
			message.what = MSG_REPORT_ERROR;
			message.AddString("error", error.c_str());
			target->PostMessage(&message);
			continue;
		}
		if (outcome == GrepOutcome::kLines)
			target->PostMessage(&message);
	}

	if (!tempPath.empty())
		(void)unlink(tempPath.c_str()); // missing when no file was searched
	remove_search_folder(folder);

	message.MakeEmpty();
	message.what = MSG_SEARCH_FINISHED;
	// The last act: after this post the window may destroy this object.
	target->PostMessage(&message);
	return 0;
}

void Grepper::SetPattern(const char* text)
{
	free(fPattern);
	size_t length = strlen(text);
	if (!fModel->fEscapeText) {
		fPattern = strdup(text);
		return;
	}

	// Four bytes at most for each byte of the text, two quotes and the terminator.
	fPattern = static_cast<char*>(malloc(4 * length + 3));
	char* out = fPattern;
	*out++ = '"';
	for (const char* in = text; *in != '\0'; in++) {
		char c = *in;
		if (is_grep_special(c) || c == '"' || c == '`') {
			*out++ = '\\';
		} else if (c == '\\' || c == '$') {
			// Between double quotes the shell turns "\\\$" into "\$": grep then sees the
			// byte as a literal.
			*out++ = '\\';
			*out++ = '\\';
			*out++ = '\\';
		}
		*out++ = c;
	}
	*out++ = '"';
	*out = '\0';
}

void Grepper::EscapeSpecialChars(char* path)
{
	size_t length = strlen(path);
	std::string copy(path, length);
	char* out = path;
	for (char c : copy) {
		if (c == '"' || c == '$' || c == '`' || c == '\\')
			*out++ = '\\';
		*out++ = c;
	}
	*out = '\0';
}

namespace {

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

bool Grepper::GetNextName(char* path)
{
	BEntry entry;
	for (;;) {
		int32 refsTaken = fCurrentRef;
		if (!GetNextEntry(entry))
			return false;
		struct stat st;
		if (entry.GetStat(&st) != B_OK)
			continue;
		// An entry chosen by hand is taken whatever its name.
		if (fCurrentRef == refsTaken && !fNameFilter.Accepts(entry, S_ISDIR(st.st_mode)))
			continue;
		if (S_ISDIR(st.st_mode)) {
			ExamineSubdir(entry);
			continue;
		}
		// grep would wait for ever on a pipe or device met in a folder, and with it the
		// window's Cancel; one the user selected by itself is searched as asked.
		bool selected = fCurrentRef != refsTaken;
		if (!selected && is_special_file(entry, st))
			continue;
		if (ExamineFile(entry, path))
			return true;
	}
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
	if (fModel->fSelectedFiles.FindRef("refs", fCurrentRef, &ref) == B_OK) {
		(void)entry.SetTo(&ref, fModel->fRecurseLinks); // a bad ref fails at the stat
		fCurrentRef++;
		return true;
	}
	if (fCurrentRef > 0)
		return false;
	return fCurrentDir->GetNextEntry(&entry, fModel->fRecurseLinks) == B_OK;
}

bool Grepper::GetSubEntry(BEntry& entry)
{
	if (fCurrentDir->GetNextEntry(&entry, fModel->fRecurseLinks) == B_OK)
		return true;

	// The end of the folder, or an error in it: go on with the folder that contained it.
	delete static_cast<BDirectory*>(fDirectories.RemoveItem(fDirectories.CountItems() - 1));
	fCurrentDir = static_cast<BDirectory*>(fDirectories.LastItem());
	if (fDirectories.CountItems() == 1)
		return GetTopEntry(entry);
	return GetSubEntry(entry);
}

void Grepper::ExamineSubdir(BEntry& entry)
{
	if (!fModel->fRecurseDirs)
		return;
	if (fModel->fSkipDotDirs) {
		char name[B_FILE_NAME_LENGTH];
		if (entry.GetName(name) == B_OK && name[0] == '.')
			return;
	}

	BDirectory* dir = new BDirectory(&entry);
	// A link that leads back into a folder being read would be walked without end.
	if (dir->InitCheck() != B_OK || IsOnStack(dir)) {
		delete dir;
		return;
	}
	fDirectories.AddItem(dir);
	fCurrentDir = dir;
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

	if (!fModel->fTextOnly)
		return true;

	BNode node(&entry);
	BNodeInfo info(&node);
	char type[B_MIME_TYPE_LENGTH];
	if (info.GetType(type) != B_OK)
		return false;
	BMimeType mimeType(type);
	BMimeType supertype;
	if (mimeType.GetSupertype(&supertype) != B_OK || supertype.Type() == nullptr)
		return false;
	if (strcmp(supertype.Type(), "text") == 0 || strcmp(supertype.Type(), "message") == 0)
		return true;
	// JSON, XML, SVG, shell scripts and the like are text by their ancestry.
	return MimeDatabase::Default().IsKindOf(type, "text/plain");
}
