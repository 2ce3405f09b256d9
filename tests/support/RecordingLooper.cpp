/*
 * Runs the optional hook on each message before logging it, and marks the record from the
 * destructor.
 */
#include "RecordingLooper.h"

RecordingLooper::RecordingLooper(MessageRecord* record, const char* name)
    : BLooper(name), fRecord(record)
{
}

// fOwnRecord is declared before fRecord, so it is already set when get() runs.
RecordingLooper::RecordingLooper(const char* name)
    : BLooper(name), fOwnRecord(std::make_unique<MessageRecord>()), fRecord(fOwnRecord.get())
{
}

RecordingLooper::~RecordingLooper()
{
	fRecord->MarkDeleted();
}

void RecordingLooper::MessageReceived(BMessage* message)
{
	if (fOnMessage)
		fOnMessage(message);
	fRecord->Add(*message, this);
}

void RecordingLooper::Stop()
{
	Lock();
	Quit();
}
