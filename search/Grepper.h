#pragma once

// Grepper: one search run for one search window. In a thread of its own ("GrepperThread") it
// walks the window's targets, runs the system grep once per file with its output redirected
// into a private temporary file, and posts what it finds to the window as report messages
// (MSG_REPORT_FILE_NAME, MSG_REPORT_RESULT, MSG_REPORT_ERROR, MSG_SEARCH_FINISHED). The
// window's thread creates it, calls Start and Cancel, and destroys it once the worker has
// reported the end of the run.
//
// The constructor copies what the run reads of the window's Model (SearchRequest); the worker
// never touches the Model, so no handler can change a running search.
//
// Up to search_width() greps run at once, each in a slot with a temporary file of its own; the
// walk runs ahead of the reports by at most three times that many files. The reports are posted in
// walk order, file after file, exactly as a run of one grep at a time would post them: a
// file's name when its turn comes, then its result or error.
//
// A run lists at most what its ResultBudget allows: past it, each file's lines are counted
// and their number is reported ("omitted") instead of the lines, so that no output, however
// large, is ever held whole in memory on its way to the window.
//
// The worker keeps pace with the window: before it posts a file's reports it waits, a tenth of
// a second at most, while the window has more than a few messages still to take, so that the
// window keeps answering and the reports on their way stay few. Cancel ends the wait at once.
//
// Every grep runs through the shell in a process group of its own (ShellCommand). Cancel, and
// the destruction of a running Grepper, end the groups in flight: the file in hand gets no
// report, nothing after it is reported, and no shell or grep of the search outlives it.

#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/OS.h"
#include "platform/support/List.h"
#include "search/FileNameFilter.h"
#include "search/ResultBudget.h"
#include "search/SearchRequest.h"

class BDirectory;
class BEntry;
class BLooper;
class BMessage;
class CommandStarter;
class DecoderEnvironment;
class GitIgnore;
class GrepCommand;
class Model;
class ShellCommand;

class Grepper {
public:
	// `pattern` is the search text in UTF-8, as the user typed it.
	Grepper(const char* pattern, Model* model);
	virtual ~Grepper();

	Grepper(const Grepper&) = delete;
	Grepper& operator=(const Grepper&) = delete;

	// Starts the worker. When no thread can be made, the run ends at once: MSG_SEARCH_FINISHED
	// is posted, so that the window never waits for it in vain.
	void Start();
	// Ends the greps in flight, asks the worker to stop, and waits until it has ended. The
	// files whose grep was ended get no report.
	void Cancel();

	// The pattern exactly as it goes into grep's command line: UTF-8, as grep searches the
	// files decoded (GrepCommand).
	const char* Pattern() const { return fPattern; }
	// The worker thread's id; -1 until Start.
	thread_id Thread() const { return fThreadId; }

private:
	// One file of the run, from the moment the walk delivers it until it has been reported.
	struct Job {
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
		// Its command line; empty when it cannot run (no temporary file).
		std::string commandLine;
		// Whether its start was posted, whether its grep was seen to end, whether it has
		// been reaped, and then whether it ran and how it ended.
		bool posted = false;
		bool ended = false;
		bool reaped = false;
		bool ran = false;
		int waitStatus = 0;
		// Why it could not be started, when it was not.
		std::string startError;
		// Set instead of all else for a folder or file that the walk could not open: the error
		// row that stands in its place.
		std::string walkError;
	};

	// The files of a run walked but not reported yet, and what their greps are started with.
	struct Flight {
		Flight(size_t slots, const GrepCommand* command, const std::string* runFolder,
		       bool signalsStarts);
		~Flight();
		Flight(const Flight&) = delete;
		Flight& operator=(const Flight&) = delete;

		// In walk order; the first is the file in hand. Their greps run at the same time; they
		// are reported one after the other, so the window receives exactly what a run of one
		// grep at a time would post.
		std::deque<Job> jobs;
		std::vector<size_t> freeSlots;
		// How many of their greps were started and have not been seen to end yet.
		int32 running = 0;
		// Those made ready to start and not started yet, in walk order.
		std::deque<Job*> ready;
		CommandStarter* starter = nullptr;
		const GrepCommand* command;
		const std::string* runFolder;
		// Where starting threads start the commands: an eventfd that the starter counts up
		// after each start, so that a wait for the greps' ends also wakes for a grep started
		// meanwhile; else -1. Outlives the starter.
		int startsDone = -1;
	};

	static status_t SpawnThread(void* data);
	status_t GrepperThread();

	// Starts the files' greps while fewer than fWidth run, walking on while a slot is free;
	// files are kept ready beyond those, so that a grep's end starts the next at once.
	void StartNextFiles(Flight& flight);
	// Walks to the next file and makes it ready: its slot and its command line. False when the
	// walk has ended, or no slot is free.
	bool WalkOn(Flight& flight);
	void StartReady(Flight& flight);
	// A job whose start has run and failed no longer counts among the greps that run.
	void CountFailedStart(Job& job, Flight& flight);
	// Returns once the file in hand's grep has been reaped. Greps that end before it are
	// reaped too, and their slots take the next files meanwhile.
	void AwaitFront(Flight& flight);
	// Waits until greps end, then starts the files made ready in their place and reaps them.
	// False, having waited for nothing, when `mustWatch` cannot be watched.
	bool TakeEnds(Flight& flight, const Job& mustWatch);
	void Reap(Job& job, Flight& flight);
	// One file's grep: made ready, started into its slot's temporary file, then reported
	// once reaped.
	void PrepareJob(Job& job, const GrepCommand& command, const std::string& runFolder);
	void StartJob(Job& job);
	void FinishJob(Job& job, const GrepCommand& command, BMessage& message);
	// The error row of a file whose command failed, with what the command said on standard
	// error (or why it could not start) as its "diagnostic", when there is any.
	void PostError(const Job& job, const std::string& diagnostic, BMessage& message);
	// Waits a little while the window has many reports still to take.
	void KeepPaceWith(BLooper* target) const;
	static constexpr int32 kMaxQueuedReports = 8;
	static constexpr bigtime_t kMaxPaceWait = 100000;
	static constexpr bigtime_t kPaceStep = 500;
	// Makes the slot's folder and temporary file name in the run's folder on its first use.
	status_t PrepareSlot(size_t slot, const std::string& runFolder);

	void SetPattern(const char* text);
	// `path` with a backslash before each of the characters that the shell still treats
	// specially between double quotes, as it goes into a command line.
	static std::string EscapeSpecialChars(const std::string& path);

	// The next file's path, or (with *walkError set and `path` left alone) a folder or file
	// that the walk could not open for lack of descriptors or memory, to be shown as an error.
	bool GetNextName(char* path, std::string* walkError);
	bool TakeWalkError(std::string* walkError);
	bool GetNextEntry(BEntry& entry);
	bool GetTopEntry(BEntry& entry);
	bool GetSubEntry(BEntry& entry);
	// The next entry of the folder on top of the stack, in name order when the walk sorts.
	status_t ReadNextEntry(BEntry& entry);
	void ListInNameOrder();
	void ExamineSubdir(BEntry& entry);
	bool ExamineFile(BEntry& entry, char* path);
	bool IsOnStack(const BDirectory* dir) const;
	bool IsTemporaryHolder(const BDirectory* dir) const;
	// Opens the folder the walk starts from, as the bottom of the stack.
	void OpenTopFolder();

	// What the walk keeps of each folder on the stack besides its reader, one element per
	// element of fDirectories.
	struct Level {
		// With "Sort by Name": the folder's entries (not traversed), in name order, read whole
		// the first time the walk asks for one; `next` is the next to hand out.
		bool listed = false;
		std::vector<BEntry> entries;
		size_t next = 0;
		// With "Skip Ignored Files": whether what git ignores is left out here; not below a folder
		// that git ignores and the user chose by hand, which is searched with all it holds.
		bool checkIgnored = true;
	};

	BList fDirectories;
	std::vector<Level> fLevels;
	BDirectory* fCurrentDir;
	int32 fCurrentRef;
	FileNameFilter fNameFilter;
	char* fPattern;
	// The worker's own copy of what it reads of the window's Model.
	const SearchRequest fRequest;
	thread_id fThreadId;
	std::atomic<bool> fMustCancel;
	// How many greps run at once, and whether the worker follows the end of any of them
	// (their pidfds) rather than the file in hand's alone: with more than one, where starts
	// give end descriptors. Only then are files kept ready beyond those that start at once.
	int32 fWidth;
	bool fWatchesEnds;
	static constexpr int32 kSlotsPerGrep = 3;
	// One command per slot, made with the Grepper, so that Cancel reaches every one the worker
	// may start; each is used by the worker and killed by Cancel. Three times as many slots as
	// greps that run at once: a grep that ends before the file in hand keeps its slot, with its
	// output, until its turn comes, other slots take the next files meanwhile, and as many
	// again hold the files made ready.
	std::vector<std::unique_ptr<ShellCommand>> fCommands;
	// The slots' temporary files and their escaped forms, empty until first used; the worker's
	// alone.
	std::vector<std::string> fTempPaths;
	std::vector<std::string> fEscapedTempPaths;
	// The slots' files that take their commands' standard error.
	std::vector<std::string> fErrorPaths;
	// Whether the thread still has to be waited for; touched by the window's thread only.
	bool fMustWait;
	// With "Skip Ignored Files": what git ignores, made, used and destroyed by the worker.
	std::unique_ptr<GitIgnore> fGitIgnore;
	// The environment of the run's commands; made and destroyed by the worker, read by the
	// threads that start the commands.
	std::unique_ptr<DecoderEnvironment> fEnvironment;
	// Whether the last file GetNextName handed out was one the user chose; worker thread only.
	bool fNameChosenByHand;
	// What the run may still list; the worker's alone.
	ResultBudget fBudget;
	// A failure of the walk that GetNextName has still to hand out; worker thread only (the
	// constructor may set it before the thread starts).
	std::string fWalkError;
	// Files below the targets that the walk left out by their names (worker thread only).
	int64 fFilteredOut = 0;
};
