/*
 * Turns a search that reports by messages into a blocking call: MessageReceived counts under fLock
 * while Search waits on fDone for the finishing message.
 */
#include "bench/support/SearchCounter.h"

#include "model/MessageCodes.h"
#include "search/Grepper.h"

SearchCounter::SearchCounter() : BLooper("bench target")
{
}

void SearchCounter::MessageReceived(BMessage* message)
{
	std::lock_guard<std::mutex> lock(fLock);
	if (message->what == MSG_REPORT_RESULT)
		fResults++;
	if (message->what == MSG_REPORT_FILE_NAME)
		fFiles++;
	if (message->what == MSG_SEARCH_FINISHED) {
		fFinished = true;
		fDone.notify_all();
	}
}

int SearchCounter::Search(Model* model, int* results)
{
	{
		// Reset before Start, or a quick search's reports would be wiped.
		std::lock_guard<std::mutex> lock(fLock);
		fFinished = false;
		fResults = 0;
		fFiles = 0;
	}
	Grepper grepper("needle", model);
	grepper.Start();
	std::unique_lock<std::mutex> lock(fLock);
	// Waiting releases fLock so that MessageReceived can count; the flag catches an end that came
	// earlier.
	fDone.wait(lock, [&] { return fFinished; });
	if (results != nullptr)
		*results = fResults;
	return fFiles;
}
