#include "RecordingLooper.h"

RecordingLooper::RecordingLooper(MessageRecord* record, const char* name)
    : BLooper(name), fRecord(record)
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
