/*
 * Hands each message to the optional hook first, so the recorded copy shows the hook's changes.
 */
#include "RecordingHandler.h"

RecordingHandler::RecordingHandler(MessageRecord* record, const char* name)
    : BHandler(name), fRecord(record)
{
}

void RecordingHandler::MessageReceived(BMessage* message)
{
	if (fOnMessage)
		fOnMessage(message);
	fRecord->Add(*message, this);
}
