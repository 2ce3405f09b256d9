#pragma once

// IpcServer: the listening end of an application's roster sockets. A thread of its own accepts
// connections; each connection, from a peer of this user only, carries one request: a message
// to deliver to the application's looper (acknowledged once queued, and answered with the
// looper's reply when the sender waits for one), or a question for the application's record.
// Created and stopped by the application's thread; the request threads only post messages.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/app/IpcSocket.h"
#include "platform/app/Messenger.h"
#include "platform/app/RosterRegistry.h"

class IpcServer {
public:
	// At most this many requests are served at once; further connections are closed.
	static constexpr int32 kMaxConnections = 32;
	// A further launch passes its standard output along with its B_ARGV_RECEIVED, so that what
	// the application prints about those arguments reaches the user's terminal. The server puts
	// the received descriptor in this int32 field (the receiver closes it) and removes the
	// field from anything a peer sent itself.
	static constexpr const char* kOutputField = "_roster:stdout";

	IpcServer(BMessenger target, roster_record record);
	IpcServer(const IpcServer&) = delete;
	IpcServer& operator=(const IpcServer&) = delete;
	~IpcServer();

	// Binds a socket at path, replacing a stale one left by a process that has gone.
	[[nodiscard]] status_t Listen(const std::string& path);
	[[nodiscard]] status_t Start();
	// Deliveries answer B_BAD_PORT_ID from now on (the application is quitting), so a launcher
	// retries instead of handing its message to an application that will not read it. Returns
	// once every delivery taken before is in the target's queue.
	void RefuseDeliveries();
	// Takes deliveries again.
	void AcceptDeliveries();
	// Stops accepting, waits (a bounded time) until every answer owed for a message already
	// handed to the application is written, removes the sockets and waits for the accepting
	// thread.
	void Stop();

private:
	struct Shared;
	void AcceptLoop();
	static void Serve(std::shared_ptr<Shared> shared, IpcSocket socket);
	static void AnswerRecord(const Shared& shared, IpcSocket* socket);
	static void Deliver(Shared& shared, IpcSocket* socket, ipc_frame* request);

	std::shared_ptr<Shared> fShared;
	std::vector<int> fListeners;
	std::vector<std::string> fPaths;
	int fWakeFd = -1;
	std::thread fThread;
};
