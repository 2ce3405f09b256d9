// The run: the worker's making and ending, Start and Cancel, the thread that keeps the files'
// greps in flight and reports them in walk order at the window's pace, and the pattern as it
// goes into grep's command line.

#include "search/Grepper.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "model/MessageCodes.h"
#include "model/Model.h"
#include "platform/app/Looper.h"
#include "platform/app/Message.h"
#include "platform/storage/Directory.h"
#include "platform/storage/Entry.h"
#include "search/CommandStarter.h"
#include "search/DecoderEnvironment.h"
#include "search/GitIgnore.h"
#include "search/GrepCommand.h"
#include "search/SearchPaths.h"
#include "search/SearchWidth.h"
#include "search/ShellCommand.h"
#include "search/ShellEscape.h"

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

	OpenTopFolder();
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
	// The environment of every command of the run, read once.
	fEnvironment = std::make_unique<DecoderEnvironment>();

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
			job.escaped = EscapeSpecialChars(job.path);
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
	fEnvironment.reset();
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

std::string Grepper::EscapeSpecialChars(const std::string& path)
{
	return shell_escape(path);
}
