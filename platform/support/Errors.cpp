/*
 * Maps a status to English text in two steps: the codes named in the switch get fixed literals,
 * then negated errno values get the C library's text, and the rest share one fallback. The result
 * is never owned by the caller.
 */
#include "platform/support/SupportDefs.h"

#include <cstring>

const char* strerror_status(int32_t status)
{
	switch (status) {
	case B_OK:
		return "no error";
	case B_ERROR:
		return "general error";
	case B_NAME_NOT_FOUND:
		return "name not found";
	case B_BAD_INDEX:
		return "bad index";
	case B_BAD_TYPE:
		return "bad type";
	case B_MISMATCHED_VALUES:
		return "mismatched values";
	case B_NO_INIT:
		return "not initialized";
	case B_BAD_THREAD_ID:
		return "bad thread id";
	case B_NO_MORE_THREADS:
		return "no more threads";
	case B_BAD_PORT_ID:
		return "target gone";
	case B_BAD_TEAM_ID:
		return "bad team id";
	case B_BAD_HANDLER:
		return "bad handler";
	case B_DUPLICATE_REPLY:
		return "duplicate reply";
	case B_MESSAGE_TO_SELF:
		return "message to self";
	case B_BAD_REPLY:
		return "bad reply";
	case B_ALREADY_RUNNING:
		return "already running";
	case B_LAUNCH_FAILED:
		return "launch failed";
	case B_LAUNCH_FAILED_APP_NOT_FOUND:
		return "application not found";
	case B_BAD_SCRIPT_SYNTAX:
		return "bad script syntax";
	case B_NOT_A_MESSAGE:
		return "not a message";
	default:
		break;
	}
	// Negating gives back the errno, so -EINVAL yields the text for EINVAL. That text may sit in a
	// buffer strerror reuses, so copy it to keep it.
	if (status < 0 && status > B_GENERAL_ERROR_BASE)
		return strerror(-status);
	return "unknown error";
}
