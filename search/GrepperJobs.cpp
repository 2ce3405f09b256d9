// One file's grep: its slot's folder and temporary file, its start by the run's CommandStarter,
// the wait for it, and its result or error row with what the command said on standard error.

#include "search/Grepper.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/MessageCodes.h"
#include "platform/app/Looper.h"
#include "platform/app/Message.h"
#include "platform/storage/Entry.h"
#include "platform/support/Utf8Characters.h"
#include "search/CommandStarter.h"
#include "search/DecoderEnvironment.h"
#include "search/GrepCommand.h"
#include "search/SearchPaths.h"
#include "search/SearchWidth.h"
#include "search/ShellCommand.h"

namespace {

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
	if (length == kDiagnosticLimit && line.size() == length)
		line.erase(utf8_whole_characters(line.data(), line.size()));
	for (char& c : line) {
		if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
			c = ' ';
	}
	while (!line.empty() && line.back() == ' ')
		line.pop_back();
	return line;
}

} // namespace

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
	fTempPaths[slot] = path;
	fEscapedTempPaths[slot] = EscapeSpecialChars(path);
	fErrorPaths[slot] = folder + "/errors";
	return B_OK;
}

void Grepper::PrepareJob(Job& job, const GrepCommand& command, const std::string& runFolder)
{
	// Without a temporary file the file is reported as a failure to run grep.
	status_t status = PrepareSlot(job.slot, runFolder);
	if (status != B_OK) {
		job.startError = std::string("cannot make a temporary folder in ") +
		                 temporary_base_folder() + ": " + strerror(B_TO_POSIX_ERROR(status));
		return;
	}
	job.commandLine = command.CommandLine(job.escaped.c_str(), fEscapedTempPaths[job.slot].c_str(),
	                                      job.chosenByHand);
}

void Grepper::StartJob(Job& job)
{
	if (job.commandLine.empty())
		return;
	// The command's diagnostics go into the slot's file, to tell why a file failed.
	status_t status = fCommands[job.slot]->Start(
	    job.commandLine.c_str(), fErrorPaths[job.slot].c_str(), fEnvironment->Entries());
	job.started = status == B_OK;
	if (!job.started)
		job.startError = shell_path() + ": " + strerror(B_TO_POSIX_ERROR(status));
}

Grepper::Flight::Flight(size_t slots, const GrepCommand* command, const std::string* runFolder,
                        bool signalsStarts)
    : command(command), runFolder(runFolder)
{
	for (size_t slot = slots; slot > 0; slot--)
		freeSlots.push_back(slot - 1);
	if (signalsStarts)
		startsDone = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

Grepper::Flight::~Flight()
{
	if (startsDone >= 0)
		close(startsDone);
}

bool Grepper::WalkOn(Flight& flight)
{
	char path[B_PATH_NAME_LENGTH];
	std::string walkError;
	while (!fMustCancel && !flight.freeSlots.empty() && flight.jobs.size() < fCommands.size() &&
	       GetNextName(path, &walkError)) {
		Job job;
		if (!walkError.empty()) {
			job.walkError = walkError;
			flight.jobs.push_back(std::move(job));
			continue;
		}
		job.path = path;
		job.chosenByHand = fNameChosenByHand;
		job.escaped = EscapeSpecialChars(job.path);
		job.slot = flight.freeSlots.back();
		flight.freeSlots.pop_back();
		PrepareJob(job, *flight.command, *flight.runFolder);
		flight.jobs.push_back(std::move(job));
		// A deque keeps its elements in place as it grows at the back and shrinks at the
		// front, so the job may be pointed to until it is reported.
		flight.ready.push_back(&flight.jobs.back());
		return true;
	}
	return false;
}

void Grepper::StartReady(Flight& flight)
{
	while (!flight.ready.empty() && flight.running < fWidth && !fMustCancel) {
		Job* ready = flight.ready.front();
		flight.ready.pop_front();
		flight.running++;
		ready->posted = true;
		ready->startTicket = flight.starter->Post([this, ready] { StartJob(*ready); });
		// Started here and then: a start that failed frees its grep's place at once.
		if (ready->startTicket == 0)
			CountFailedStart(*ready, flight);
	}
}

void Grepper::CountFailedStart(Job& job, Flight& flight)
{
	if (job.started || job.ended)
		return;
	job.ended = true;
	flight.running--;
}

void Grepper::StartNextFiles(Flight& flight)
{
	// Where the worker follows any grep's end, as many files are kept ready as greps may run:
	// greps that end together (files alike take alike long) are all followed at once. Elsewhere
	// only files that start at once are walked to, so that the walk's folder readers never take
	// the descriptors a start may need.
	const size_t keepReady = fWatchesEnds ? size_t(fWidth) : 0;
	for (;;) {
		StartReady(flight);
		if (flight.running >= fWidth && flight.ready.size() >= keepReady)
			return;
		if (!WalkOn(flight))
			return;
	}
}

void Grepper::AwaitFront(Flight& flight)
{
	Job& front = flight.jobs.front();
	if (!fWatchesEnds) {
		Reap(front, flight);
		return;
	}
	flight.starter->WaitFor(front.startTicket);
	front.startTicket = 0;
	while (!front.reaped) {
		// Without a descriptor to watch, the file in hand is waited for alone.
		if (!TakeEnds(flight, front)) {
			Reap(front, flight);
			return;
		}
		StartNextFiles(flight);
	}
}

bool Grepper::TakeEnds(Flight& flight, const Job& mustWatch)
{
	std::array<pollfd, kSlotsPerGrep * kMaxSearchWidth + 1> ends;
	std::array<Job*, kSlotsPerGrep * kMaxSearchWidth + 1> owners;
	size_t count = 0;
	bool watching = false;
	for (Job& job : flight.jobs) {
		// Where starting threads start the commands, a job's start may still be on its way.
		if (job.posted && job.startTicket != 0 && flight.starter->HasRun(job.startTicket)) {
			flight.starter->WaitFor(job.startTicket);
			job.startTicket = 0;
			CountFailedStart(job, flight);
		}
		if (job.startTicket != 0 || !job.started || job.reaped || count + 1 == ends.size())
			continue;
		int descriptor = fCommands[job.slot]->EndDescriptor();
		if (descriptor < 0)
			continue;
		watching = watching || &job == &mustWatch;
		ends[count] = {descriptor, POLLIN, 0};
		owners[count++] = &job;
	}
	// The starts are watched last, without an owner.
	const size_t watched = count;
	if (flight.startsDone >= 0)
		ends[count++] = {flight.startsDone, POLLIN, 0};
	if (!watching)
		return false;
	int ready;
	while ((ready = poll(ends.data(), count, -1)) < 0 && errno == EINTR) {
	}
	if (ready < 0)
		return false;
	// The processors of the greps that ended are free: the files made ready start on them
	// before those greps are reaped.
	for (size_t i = 0; i < watched; i++) {
		if (ends[i].revents != 0) {
			owners[i]->ended = true;
			flight.running--;
		}
	}
	StartReady(flight);
	for (size_t i = 0; i < watched; i++) {
		if (ends[i].revents != 0)
			Reap(*owners[i], flight);
	}
	eventfd_t starts;
	if (watched < count && ends[watched].revents != 0)
		(void)eventfd_read(flight.startsDone, &starts);
	return true;
}

void Grepper::Reap(Job& job, Flight& flight)
{
	job.reaped = true;
	if (!job.posted)
		return;
	flight.starter->WaitFor(job.startTicket);
	job.startTicket = 0;
	if (!job.ended)
		flight.running--;
	if (!job.started)
		return;
	// A shell that could not be executed is told only now, where the start did not wait.
	status_t status = fCommands[job.slot]->Wait(&job.waitStatus);
	job.ran = status == B_OK;
	if (!job.ran)
		job.startError = shell_path() + ": " + strerror(B_TO_POSIX_ERROR(status));
}

void Grepper::FinishJob(Job& job, const GrepCommand& command, BMessage& message)
{
	const bool ran = job.ran;
	const int waitStatus = job.waitStatus;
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
