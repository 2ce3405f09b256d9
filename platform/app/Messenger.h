#pragma once

// BMessenger: an address for messages. It aims at a handler in a looper of this process (held
// weakly: a target that has gone makes sends fail with B_BAD_PORT_ID), or at another
// application by signature or team, reached over the roster's transport. Copyable value.

#include <memory>

#include "platform/app/Message.h"

class BHandler;
class BLooper;
class MessageQueue;
class RemoteTarget;

class BMessenger {
public:
	BMessenger();
	BMessenger(const BHandler* handler, const BLooper* looper = nullptr,
	           status_t* result = nullptr);
	BMessenger(const char* signature, team_id team = -1, status_t* result = nullptr);
	BMessenger(const BMessenger& other);
	BMessenger& operator=(const BMessenger& other);
	~BMessenger();

	bool IsValid() const;
	bool IsTargetLocal() const;
	team_id Team() const { return fTeam; }
	// The local target; nullptr when it has gone or is remote. *looper gets its looper.
	BHandler* Target(BLooper** looper) const;
	bool LockTarget() const;

	// Sends without waiting for an answer. Whether the target took the message is the result:
	// a caller that drops it says why (a target gone or quitting has no use for it, ...).
	[[nodiscard]] status_t SendMessage(uint32 command, BHandler* replyTo = nullptr) const;
	[[nodiscard]] status_t SendMessage(BMessage* message, BHandler* replyTo = nullptr,
	                                   bigtime_t timeout = B_INFINITE_TIMEOUT) const;
	[[nodiscard]] status_t SendMessage(BMessage* message, BMessenger replyTo,
	                                   bigtime_t timeout = B_INFINITE_TIMEOUT) const;
	// Sends and waits for the reply. A target that deletes the message unanswered gives a
	// B_NO_REPLY reply; a reply that does not come within replyTimeout gives B_TIMED_OUT.
	[[nodiscard]] status_t SendMessage(uint32 command, BMessage* reply) const;
	[[nodiscard]] status_t SendMessage(BMessage* message, BMessage* reply,
	                                   bigtime_t deliveryTimeout = B_INFINITE_TIMEOUT,
	                                   bigtime_t replyTimeout = B_INFINITE_TIMEOUT) const;

	bool operator==(const BMessenger& other) const;
	bool operator!=(const BMessenger& other) const { return !(*this == other); }

	// Transport hook: the app layer's roster installs how remote messengers are resolved.
	static void SetRemoteResolver(std::shared_ptr<RemoteTarget> (*resolver)(const char* signature,
	                                                                        team_id team));
	// A messenger for a remote target that the transport has already resolved.
	static BMessenger ForRemote(std::shared_ptr<RemoteTarget> target, team_id team);

private:
	friend class BMessage;
	friend class MessageDelivery;
	std::weak_ptr<MessageQueue> fQueue;
	uint32 fHandlerToken = 0;
	bool fPreferredHandler = true;
	std::shared_ptr<RemoteTarget> fRemote;
	team_id fTeam = -1;
};
