#pragma once

// SearchCounter: the target of a benchmark's searches. It counts the file and result reports
// of a search that the worker posts to it and wakes the bench when the search has ended.
// Runs its own looper thread; Search is called from the bench's thread.

#include <condition_variable>
#include <mutex>

#include "platform/app/Looper.h"

class Model;

class SearchCounter : public BLooper {
public:
	SearchCounter();

	void MessageReceived(BMessage* message) override;

	// Searches for "needle" as the model says (its target this looper) and waits until the
	// search has ended. Returns the files with matches; *results, when given, the result
	// reports.
	int Search(Model* model, int* results = nullptr);

private:
	std::mutex fLock;
	std::condition_variable fDone;
	bool fFinished = false;
	int fResults = 0;
	int fFiles = 0;
};
