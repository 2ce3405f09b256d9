// The run: the worker's making and ending, Start and Cancel, the thread that keeps the files'
// greps in flight and reports them in walk order at the window's pace, and the pattern as it
// goes into grep's command line.

#include "search/Grepper.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model/MessageCodes.h"
#include "model/Model.h"
#include "platform/app/Looper.h"
#include "platform/app/Message.h"
#include "platform/kernel/ProcessLauncher.h"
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
      fThreadId(-1), fMustCancel(false), fWidth(1), fWatchesEnds(false), fMustWait(false),
      fNameChosenByHand(false), fBudget(ResultBudget::RunLimits())
{
	if (pattern == nullptr)
		pattern = "";

	SetPattern(GrepCommand::SearchText(fRequest.fEncoding, pattern).c_str());

	// The window refuses to start with a malformed filter; one here would filter nothing.
	(void)fNameFilter.SetTo(fRequest.fFileFilter.String());

	// No more greps than this run at once, and no more than files are ever started.
	fWidth = search_width();
	// With one grep at a time there is nothing to watch but the file in hand.
	fWatchesEnds = fWidth > 1 && ProcessLauncher::GivesEndDescriptors();
	for (int32 i = 0; i < kSlotsPerGrep * fWidth; i++)
		fCommands.push_back(std::make_unique<ShellCommand>(fWatchesEnds));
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

	// Whole words are an option of an escaped text only: unescaped, the text is the user's own
	// command line.
	const GrepCommand command(fPattern, fRequest.fCaseSensitive, fRequest.fTextOnly,
	                          fRequest.fEncoding, fRequest.fEscapeText,
	                          fRequest.fEscapeText && fRequest.fWholeWords, fRequest.fContextLines);
	BLooper* target = fRequest.fTarget;
	// The commands are started by threads of their own where a start waits for the child's
	// exec, so that a file's start never waits for the one before; each file is still reported
	// in its turn. Destroyed only once every command it started has been reaped: the commands
	// end with its threads.
	const int32 starters = CommandStarter::ThreadsFor(fWidth);
	Flight flight(fCommands.size(), &command, &runFolder, starters > 0 && fWatchesEnds);
	auto starter = std::make_unique<CommandStarter>(starters, flight.startsDone);
	flight.starter = starter.get();
	for (;;) {
		StartNextFiles(flight);
		if (flight.jobs.empty() || fMustCancel)
			break;

		Job& job = flight.jobs.front();
		if (!job.walkError.empty()) {
			// A folder the walk could not open, in its place among the files.
			message.MakeEmpty();
			message.what = MSG_REPORT_ERROR;
			message.AddString("error", job.walkError.c_str());
			// The window refuses its reports only while it closes; closing cancels the search.
			(void)target->PostMessage(&message);
			flight.jobs.pop_front();
			continue;
		}
		KeepPaceWith(target);
		message.MakeEmpty();
		message.what = MSG_REPORT_FILE_NAME;
		message.AddString("filename", job.path.c_str());
		(void)target->PostMessage(&message); // refused only by a closing window, as above

		AwaitFront(flight);
		FinishJob(job, command, message);
		flight.freeSlots.push_back(job.slot);
		flight.jobs.pop_front();
	}

	// Greps still in flight after a cancel were killed (or never start); they are only reaped
	// here, and then the starter's threads may end.
	for (Job& job : flight.jobs) {
		if (job.walkError.empty() && !job.reaped)
			Reap(job, flight);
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
