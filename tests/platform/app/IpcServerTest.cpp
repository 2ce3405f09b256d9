// The roster's listening end: refusing deliveries, as an application that quits does, never
// drops a delivery it has already acknowledged.

#include <atomic>
#include <cstdlib>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/app/IpcServer.h"
#include "platform/app/Looper.h"
#include "platform/app/RosterTarget.h"
#include "platform/kernel/OS.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"

namespace {

constexpr uint32 kDelivery = 'dlvr';
constexpr uint32 kMarker = 'mark';

// Counts the deliveries it handles, and notes how many came before the marker.
class CountingLooper : public BLooper {
public:
	void MessageReceived(BMessage* message) override
	{
		if (message->what == kDelivery)
			fDelivered++;
		else if (message->what == kMarker)
			fBeforeMarker = fDelivered.load();
		else
			BLooper::MessageReceived(message);
	}

	std::atomic<int32> fDelivered{0};
	std::atomic<int32> fBeforeMarker{-1};
};

} // namespace

TEST(IpcServerTest, EveryDeliveryAcknowledgedBeforeRefusingIsQueuedBeforeItReturns)
{
	// A socket path must stay short: the folder sits directly in the temporary folder.
	TempFolder root;
	ASSERT_TRUE(root.Make("ipc-server-test")) << root.Error();
	std::string socketPath = root.At("s.sock");
	auto* looper = new CountingLooper();
	looper->Run();
	roster_record record;
	record.team = getpid();
	record.signature = "application/x-vnd.test-ipc-server";
	{
		IpcServer server(BMessenger(looper), record);
		ASSERT_EQ(server.Listen(socketPath), B_OK);
		ASSERT_EQ(server.Start(), B_OK);

		// Senders deliver as fast as they can while the server starts refusing.
		std::atomic<int32> acknowledged{0};
		std::vector<std::thread> senders;
		for (int i = 0; i < 4; i++) {
			senders.emplace_back([&] {
				for (int n = 0; n < 2000; n++) {
					status_t status =
					    RosterTarget::DeliverTo(socketPath, BMessage(kDelivery), 10000000);
					if (status == B_OK)
						acknowledged++;
					else if (status == B_BAD_PORT_ID)
						return;
				}
			});
		}
		wait_until([&] { return acknowledged >= 200; });
		server.RefuseDeliveries();
		ASSERT_EQ(BMessenger(looper).SendMessage(kMarker), B_OK);
		for (std::thread& sender : senders)
			sender.join();

		// Whatever was acknowledged went into the queue before the marker.
		wait_until([&] { return looper->fBeforeMarker >= 0; });
		EXPECT_GT(acknowledged.load(), 0);
		EXPECT_EQ(looper->fBeforeMarker.load(), acknowledged.load());
		EXPECT_EQ(RosterTarget::DeliverTo(socketPath, BMessage(kDelivery), 10000000),
		          B_BAD_PORT_ID);

		// Taking deliveries again.
		server.AcceptDeliveries();
		EXPECT_EQ(RosterTarget::DeliverTo(socketPath, BMessage(kDelivery), 10000000), B_OK);
		server.Stop();
	}
	looper->Lock();
	looper->Quit();
}
