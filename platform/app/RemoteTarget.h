#pragma once

// RemoteTarget: the far end of a messenger that aims at another application. The roster makes
// one when a messenger is built from a signature or a team (BMessenger's remote resolver) and
// carries each send over its transport (see doc/formats.md, "IPC transport"). Shared between
// copies of a messenger; every member may be called from any thread.

#include "platform/app/Message.h"

class BMessenger;

class RemoteTarget {
public:
	virtual ~RemoteTarget() = default;

	// The team (process id) of the application this target reaches.
	virtual team_id Team() const = 0;
	// True while that application still runs and accepts messages.
	virtual bool IsValid() const = 0;

	// Delivers a copy of the message to the application's looper and returns once it is queued
	// there (B_OK), or with the failure (B_TIMED_OUT, B_BAD_PORT_ID when the application has
	// gone). A reply, if the receiver sends one, goes to replyTo (when that is valid).
	[[nodiscard]] virtual status_t Deliver(const BMessage& message, const BMessenger& replyTo,
	                                       bigtime_t deliveryTimeout) = 0;
	// Delivers a copy and waits for the reply. A receiver that drops the message unanswered
	// gives a B_NO_REPLY reply; no reply within replyTimeout gives B_TIMED_OUT.
	[[nodiscard]] virtual status_t DeliverWithReply(const BMessage& message, BMessage* reply,
	                                                bigtime_t deliveryTimeout,
	                                                bigtime_t replyTimeout) = 0;
};
