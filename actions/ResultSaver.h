#pragma once

// ResultSaver: saves one snapshot of the results to a file in a thread of its own, so that the
// window stays responsive however many rows there are. The file appears whole or not at all:
// the rows go to a new file beside it, under a name that mkstemp makes, which is flushed to the
// disk and then renamed over the old one. A full disk or a folder that refuses the new file
// leaves the old file as it was. The thread posts MSG_SAVE_PROGRESS ("rows", "total": int64)
// now and then and MSG_SAVE_FINISHED ("status": int32, "path": string, "rows": int64, and on a
// failure "error": what went wrong, in words) to its target.
//
// The window makes, starts, cancels and destroys it in its own thread; the saver's thread reads
// only the snapshot and the request it owns, and the cancel flag is the one field both touch.

#include <atomic>
#include <memory>

#include "actions/ResultWriter.h"
#include "platform/app/Messenger.h"
#include "platform/kernel/OS.h"
#include "platform/support/String.h"

class ResultSnapshot;

class ResultSaver {
public:
	ResultSaver(std::unique_ptr<ResultSnapshot> snapshot, const char* path,
	            ResultWriter::Format format, BMessenger target);
	// Cancels a save that still runs and waits for its thread.
	~ResultSaver();
	ResultSaver(const ResultSaver&) = delete;
	ResultSaver& operator=(const ResultSaver&) = delete;

	[[nodiscard]] status_t Start();
	// Stops the writing (the old file stays as it was) and waits until the thread has ended.
	void Cancel();

	// Writes the snapshot to `path` the same way, in the calling thread. On a failure,
	// `error` says what went wrong.
	[[nodiscard]] static status_t Save(const ResultSnapshot& snapshot, const char* path,
	                                   ResultWriter::Format format, BString* error,
	                                   const std::function<void(size_t)>& progress = {},
	                                   const std::atomic<bool>* cancel = nullptr);

private:
	static status_t ThreadEntry(void* data);
	void Run();

	std::unique_ptr<ResultSnapshot> fSnapshot;
	BString fPath;
	ResultWriter::Format fFormat;
	BMessenger fTarget;
	std::atomic<bool> fCancel{false};
	thread_id fThread = -1;
};
