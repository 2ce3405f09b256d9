#pragma once

// RosterTarget: the RemoteTarget that the roster gives messengers aimed at another
// application (or at this one by signature). Each send opens a connection to the team's socket
// in the roster folder, so a target stays usable while the application runs and fails with
// B_BAD_PORT_ID once it has gone. Immutable after construction; any thread.

#include <string>

#include "platform/app/RemoteTarget.h"
#include "platform/app/RosterRegistry.h"

class RosterTarget : public RemoteTarget {
public:
	explicit RosterTarget(const roster_record& record);

	team_id Team() const override { return fRecord.team; }
	bool IsValid() const override;
	status_t Deliver(const BMessage& message, const BMessenger& replyTo,
	                 bigtime_t deliveryTimeout) override;
	status_t DeliverWithReply(const BMessage& message, BMessage* reply, bigtime_t deliveryTimeout,
	                          bigtime_t replyTimeout) override;

	// Delivers to the socket at path (a single-launch application's socket).
	[[nodiscard]] static status_t DeliverTo(const std::string& path, const BMessage& message,
	                                        bigtime_t timeout);
	// Delivers with a descriptor passed along, and waits until the message has been handled
	// (its reply, or its B_NO_REPLY) for at most handledTimeout.
	[[nodiscard]] static status_t DeliverAndWait(const std::string& path, const BMessage& message,
	                                             int passFd, bigtime_t timeout,
	                                             bigtime_t handledTimeout);

	// The resolver that BMessenger uses for signatures and teams.
	static std::shared_ptr<RemoteTarget> Resolve(const char* signature, team_id team);

private:
	const std::string& SocketPath() const;

	roster_record fRecord;
	std::string fSocketPath;
};
