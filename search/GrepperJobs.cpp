// One file's grep: its slot's folder and temporary file, its start by the run's CommandStarter,
// the wait for it, and its result or error row with what the command said on standard error.

#include "search/Grepper.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "model/MessageCodes.h"
#include "platform/app/Looper.h"
#include "platform/app/Message.h"
#include "platform/storage/Entry.h"
#include "platform/support/Utf8Characters.h"
#include "search/DecoderEnvironment.h"
#include "search/GrepCommand.h"
#include "search/SearchPaths.h"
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
	status = fCommands[job.slot]->Start(line.c_str(), fErrorPaths[job.slot].c_str(),
	                                    fEnvironment->Entries());
	job.started = status == B_OK;
	if (!job.started)
		job.startError = shell_path() + ": " + strerror(B_TO_POSIX_ERROR(status));
}

void Grepper::FinishJob(Job& job, const GrepCommand& command, BMessage& message)
{
	int waitStatus = 0;
	bool ran = false;
	if (job.started) {
		// A shell that could not be executed is told only now, where the start did not wait.
		status_t status = fCommands[job.slot]->Wait(&waitStatus);
		ran = status == B_OK;
		if (!ran)
			job.startError = shell_path() + ": " + strerror(B_TO_POSIX_ERROR(status));
	}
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
