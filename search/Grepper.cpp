#include "search/Grepper.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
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
#include "search/CommandStarter.h"
#include "search/GitIgnore.h"
#include "search/GrepCommand.h"
#include "search/NameOrder.h"
#include "search/SearchPaths.h"
#include "search/SearchWidth.h"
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

// The longest diagnostic kept of a file's command, in bytes.
constexpr size_t kDiagnosticLimit = 300;

// The first line that a command wrote into its standard error file, cut to kDiagnosticLimit
// bytes at a character boundary, with control characters shown as blanks; empty when it wrote
// nothing.
std::string first_diagnostic(const std::string& errorPath)
{
	if (errorPath.empty())
		return "";
	FILE* file = fopen(errorPath.c_str(), "re");
	if (file == nullptr)
		return "";
	char buffer[kDiagnosticLimit + 1];
	size_t length = fread(buffer, 1, kDiagnosticLimit, file);
	fclose(file);
	std::string line(buffer, length);
	line.erase(std::min(line.find('\n'), line.size()));
	if (length == kDiagnosticLimit && line.size() == length) {
		// Cut short: a character cut in two goes.
		size_t end = line.size();
		while (end > 0 && (static_cast<unsigned char>(line[end - 1]) & 0xC0) == 0x80)
			end--;
		if (end > 0 && static_cast<unsigned char>(line[end - 1]) >= 0xC0)
			line.erase(end - 1);
	}
	for (char& c : line) {
		if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
			c = ' ';
	}
	while (!line.empty() && line.back() == ' ')
		line.pop_back();
	return line;
}

} // namespace

struct Grepper::Level {
	// With "Sort by Name": the folder's entries (not traversed), in name order, read whole
	// the first time the walk asks for one; `next` is the next to hand out.
	bool listed = false;
	std::vector<BEntry> entries;
	size_t next = 0;
	// With "Skip Ignored Files": whether what git ignores is left out here; not below a folder
	// that git ignores and the user chose by hand, which is searched with all it holds.
	bool checkIgnored = true;
};

// One file of the run, from the moment the walk delivers it until it has been reported.
struct Grepper::Job {
	std::string path;
	// The escaped form of the path, as it goes into the command line and error texts.
	std::string escaped;
	// Whether the user chose the file itself, rather than the walk finding it in a folder.
	bool chosenByHand = false;
	// The slot whose command and temporary file the file's grep uses.
	size_t slot = 0;
	// The ticket of its start with the run's CommandStarter; 0 when it runs no command.
	uint64 startTicket = 0;
	// Whether its grep was started; read once the start's ticket has been waited for.
	bool started = false;
	// Why it could not be started, when it was not.
	std::string startError;
	// Set instead of all else for a folder or file that the walk could not open: the error
	// row that stands in its place.
	std::string walkError;
};

Grepper::Grepper(const char* pattern, Model* model)
    : fDirectories(10), fCurrentDir(nullptr), fCurrentRef(0), fPattern(nullptr), fRequest(*model),
      fThreadId(-1), fMustCancel(false), fMustWait(false), fNameChosenByHand(false),
      fBudget(ResultBudget::RunLimits())
{
	if (pattern == nullptr)
		pattern = "";

	SetPattern(GrepCommand::SearchText(fRequest.fEncoding, pattern).c_str());

	// The window refuses to start with a malformed filter; one here would filter nothing.
	(void)fNameFilter.SetTo(fRequest.fFileFilter.String());

	// The walk never runs ahead of the reports by more than this many files, and no more
	// greps than files are ever started.
	int32 width = search_width();
	for (int32 i = 0; i < width; i++)
		fCommands.push_back(std::make_unique<ShellCommand>());
	fTempPaths.resize(fCommands.size());
	fEscapedTempPaths.resize(fCommands.size());
	fErrorPaths.resize(fCommands.size());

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

Grepper::~Grepper()
{
	// The window destroys a finished worker without waiting for its thread; the thread has
	// nothing left to do but return, so this wait is short. A running one is cancelled.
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
		// The window is running this call, so it takes the message.
		(void)fRequest.fTarget->PostMessage(&message);
		return;
	}
	fThreadId = thread;
	fMustWait = true;
	(void)resume_thread(fThreadId); // the thread was just made suspended
}

void Grepper::Cancel()
{
	fMustCancel = true;
	// A command killed here makes the worker's wait return; one not yet started never starts.
	for (const std::unique_ptr<ShellCommand>& command : fCommands)
		command->Kill();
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

	// The temporary files live in a fresh private folder of this run, one sub-folder per
	// slot, so that no other user can reach them and no two greps share one. Without it every
	// file is reported as a failure to run grep.
	std::string runFolder;
	if (make_search_folder(&runFolder) != B_OK)
		runFolder.clear();
	if (fRequest.fSkipIgnored)
		fGitIgnore = std::make_unique<GitIgnore>();

	// The files walked but not reported yet, in walk order; the first is the file in hand.
	// Their greps run at the same time; they are reported one after the other, so the window
	// receives exactly what a run of one grep at a time would post.
	std::deque<Job> jobs;
	std::vector<size_t> freeSlots;
	for (size_t slot = fCommands.size(); slot > 0; slot--)
		freeSlots.push_back(slot - 1);

	// Whole words are an option of an escaped text only: unescaped, the text is the user's own
	// command line.
	const GrepCommand command(fPattern, fRequest.fCaseSensitive, fRequest.fTextOnly,
	                          fRequest.fEncoding, fRequest.fEscapeText,
	                          fRequest.fEscapeText && fRequest.fWholeWords, fRequest.fContextLines);
	BLooper* target = fRequest.fTarget;
	std::string walkError;
	// The commands are started by threads of their own at full width, so that a file's start
	// never waits for the one before; each file is still reported in its turn. Destroyed only
	// once every command it started has been reaped: the commands end with its threads.
	auto starter =
	    std::make_unique<CommandStarter>(CommandStarter::ThreadsFor(int32(fCommands.size())));
	for (;;) {
		while (!fMustCancel && jobs.size() < fCommands.size() && GetNextName(path, &walkError)) {
			Job job;
			if (!walkError.empty()) {
				job.walkError = walkError;
				jobs.push_back(std::move(job));
				continue;
			}
			job.path = path;
			job.chosenByHand = fNameChosenByHand;
			std::vector<char> escaped(2 * job.path.size() + 1);
			memcpy(escaped.data(), path, job.path.size() + 1);
			EscapeSpecialChars(escaped.data());
			job.escaped = escaped.data();
			job.slot = freeSlots.back();
			freeSlots.pop_back();
			// A deque keeps its elements in place as it grows at the back and shrinks at the
			// front, so the starter may hold on to the job.
			jobs.push_back(std::move(job));
			Job* posted = &jobs.back();
			posted->startTicket = starter->Post(
			    [this, posted, &command, &runFolder] { StartJob(*posted, command, runFolder); });
		}
		if (jobs.empty() || fMustCancel)
			break;

		Job& job = jobs.front();
		if (!job.walkError.empty()) {
			// A folder the walk could not open, in its place among the files.
			message.MakeEmpty();
			message.what = MSG_REPORT_ERROR;
			message.AddString("error", job.walkError.c_str());
			// The window refuses its reports only while it closes; closing cancels the search.
			(void)target->PostMessage(&message);
			jobs.pop_front();
			continue;
		}
		KeepPaceWith(target);
		message.MakeEmpty();
		message.what = MSG_REPORT_FILE_NAME;
		message.AddString("filename", job.path.c_str());
		(void)target->PostMessage(&message); // refused only by a closing window, as above

		starter->WaitFor(job.startTicket);
		FinishJob(job, command, message);
		freeSlots.push_back(job.slot);
		jobs.pop_front();
	}

	// Greps still in flight after a cancel were killed (or never start); they are only reaped
	// here, and then the starter's threads may end.
	for (Job& job : jobs) {
		int waitStatus;
		if (!job.walkError.empty())
			continue;
		starter->WaitFor(job.startTicket);
		if (job.started)
			(void)fCommands[job.slot]->Wait(&waitStatus);
	}
	starter.reset();
	remove_search_folder(runFolder); // with the temporary files in it
	fGitIgnore.reset();

	message.MakeEmpty();
	message.what = MSG_SEARCH_FINISHED;
	// How many files the "Files:" patterns left out, so that a run that searched none says why.
	(void)message.AddInt64("filtered", fFilteredOut);
	// The last act: after this post the window may destroy this object. A closing window
	// refuses it, and its destructor reaps this worker instead.
	(void)target->PostMessage(&message);
	return 0;
}

void Grepper::KeepPaceWith(BLooper* target) const
{
	// The window takes the reports at its own pace. A queue kept short keeps it answering
	// (a scripting request or a click waits behind what is queued) and bounds what the
	// reports hold on their way; the greps in flight run on meanwhile. A window that does not
	// take its messages (busy with one huge report) slows the run down but never stops it.
	const bigtime_t giveUp = system_time() + kMaxPaceWait;
	while (!fMustCancel && target->CountQueuedMessages() > kMaxQueuedReports &&
	       system_time() < giveUp)
		snooze(kPaceStep);
}

status_t Grepper::PrepareSlot(size_t slot, const std::string& runFolder)
{
	if (!fTempPaths[slot].empty())
		return B_OK;
	if (runFolder.empty())
		return B_NO_INIT;
	std::string folder = runFolder + "/" + std::to_string(slot);
	if (mkdir(folder.c_str(), 0700) != 0)
		return B_FROM_POSIX_ERROR(errno);
	char name[64];
	snprintf(name, sizeof(name), "/Rummixfinder%ld", long(fThreadId));
	std::string path = folder + name;
	std::vector<char> escaped(2 * path.size() + 1);
	memcpy(escaped.data(), path.c_str(), path.size() + 1);
	EscapeSpecialChars(escaped.data());
	fTempPaths[slot] = path;
	fEscapedTempPaths[slot] = escaped.data();
	fErrorPaths[slot] = folder + "/errors";
	return B_OK;
}

void Grepper::StartJob(Job& job, const GrepCommand& command, const std::string& runFolder)
{
	// Without a temporary file the file is reported as a failure to run grep.
	status_t status = PrepareSlot(job.slot, runFolder);
	if (status != B_OK) {
		job.startError = std::string("cannot make a temporary folder in ") +
		                 temporary_base_folder() + ": " + strerror(B_TO_POSIX_ERROR(status));
		return;
	}
	std::string line = command.CommandLine(job.escaped.c_str(), fEscapedTempPaths[job.slot].c_str(),
	                                       job.chosenByHand);
	// The command's diagnostics go into the slot's file, to tell why a file failed.
	status = fCommands[job.slot]->Start(line.c_str(), fErrorPaths[job.slot].c_str());
	job.started = status == B_OK;
	if (!job.started)
		job.startError = shell_path() + ": " + strerror(B_TO_POSIX_ERROR(status));
}

void Grepper::FinishJob(Job& job, const GrepCommand& command, BMessage& message)
{
	int waitStatus = 0;
	bool ran = job.started && fCommands[job.slot]->Wait(&waitStatus) == B_OK;
	// A grep ended by Cancel leaves its file without a report.
	if (fMustCancel)
		return;

	message.MakeEmpty();
	message.what = MSG_REPORT_RESULT;
	message.AddString("filename", job.path.c_str());
	entry_ref ref;
	BEntry entry(job.path.c_str());
	(void)entry.GetRef(&ref); // an unset ref is reported as it is
	message.AddRef("ref", &ref);

	// The file's own row is listed whatever the budget.
	fBudget.Charge(1, int64(job.path.size()));
	GrepOutcome outcome = command.ReadResult(ran, waitStatus, fTempPaths[job.slot].c_str(),
	                                         &message, &fMustCancel, &fBudget);
	if (fMustCancel)
		return;
	if (outcome == GrepOutcome::kFailed)
		PostError(job, ran ? first_diagnostic(fErrorPaths[job.slot]) : job.startError, message);
	else if (outcome == GrepOutcome::kLines)
		(void)fRequest.fTarget->PostMessage(&message); // refused only by a closing window
}

void Grepper::PostError(const Job& job, const std::string& diagnostic, BMessage& message)
{
	std::string error = job.escaped;
	error += ": There was a problem running grep.";
	message.MakeEmpty();
	message.what = MSG_REPORT_ERROR;
	message.AddString("error", error.c_str());
	if (!diagnostic.empty())
		message.AddString("diagnostic", diagnostic.c_str());
	(void)fRequest.fTarget->PostMessage(&message); // refused only by a closing window
}

void Grepper::SetPattern(const char* text)
{
	free(fPattern);
	size_t length = strlen(text);
	if (!fRequest.fEscapeText) {
		fPattern = strdup(text);
		return;
	}
	if (fRequest.fRegularExpression) {
		fPattern = strdup(GrepCommand::ExpressionWord(text).c_str());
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
