/*
 * Puts windows under load from other threads while they are being closed, to show that closing
 * neither hangs nor leaves a window behind. A small window with a field, a check box, a menu and a
 * growing list takes reports, typing, clicks and shortcuts through a messenger. It is closed
 * either by a quit request or by locking it and calling Quit, and both ways are used in turn. Once
 * a window is closing, tests touch the record and the messenger but not the views, which go with
 * the window.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/interface/Button.h"
#include "platform/interface/CheckBox.h"
#include "platform/interface/MenuBar.h"
#include "platform/interface/OutlineListView.h"
#include "platform/interface/StringItem.h"
#include "platform/interface/TextControl.h"
#include "tests/platform/interface/InterfaceTestSupport.h"

using namespace interface_test;

namespace {

constexpr uint32 kReport = 1014;

// A window like the search window in small: a field, a check box, a list that grows with every
// report, and a menu.
struct SmallWindow {
	// Shared with the window, so it can still be asked about the deletion once the window has
	// gone.
	std::shared_ptr<MessageRecord> record = std::make_shared<MessageRecord>();
	RecordingWindow* window = nullptr;
	BTextControl* field = nullptr;
	BCheckBox* check = nullptr;
	BOutlineListView* list = nullptr;

	SmallWindow()
	{
		window = new RecordingWindow(record);
		auto* bar = new BMenuBar(BRect(0, 0, 1, 1), "menubar");
		auto* menu = new BMenu("File");
		// The command key with N picks this item; the second test sends that shortcut.
		menu->AddItem(new BMenuItem("New Window", new BMessage(1017), 'N'));
		bar->AddItem(menu);
		window->AddChild(bar);
		window->SetKeyMenuBar(bar);
		field = new BTextControl(BRect(0, 20, 100, 40), "SearchText", nullptr, nullptr, nullptr);
		field->SetModificationMessage(new BMessage(1010));
		window->AddChild(field);
		check = new BCheckBox(BRect(0, 50, 100, 70), "ShowLines", "Show Lines", new BMessage(1009));
		window->AddChild(check);
		list = new BOutlineListView(BRect(0, 80, 100, 200), "SearchResults",
		                            B_MULTIPLE_SELECTION_LIST);
		window->AddChild(list);
		// The handler captures this copy of the pointer instead of the SmallWindow, so it depends
		// on nothing but the list, which lives as long as the window.
		BOutlineListView* rows = list;
		window->fOnMessage = [rows](BMessage* message) {
			if (message->what != kReport)
				return false;
			auto* file = new BStringItem("/some/file");
			rows->AddItem(file);
			rows->AddUnder(new BStringItem("2:second"), file);
			rows->AddUnder(new BStringItem("1:first"), file);
			return true;
		};
	}
};

// Posts reports and input to a window until the window has gone.
void flood(BMessenger target, display_id field, display_id check, std::atomic<int32>* posted,
           std::atomic<bool>* done)
{
	// Sets the flag however flood ends, by a failed send or after the last message, so a test
	// waiting for enough messages cannot wait forever.
	struct Done {
		std::atomic<bool>* flag;
		~Done() { flag->store(true); }
	} markDone{done};
	for (int32 i = 0; i < 100000; i++) {
		BMessage message(kReport);
		// Reports, typing and clicks take turns. The texts alternate too (i = 1 is odd, 4 even, 7
		// odd), so each one differs from the last and counts as a change.
		if (i % 3 == 1) {
			message = BMessage(B_DISPLAY_TEXT);
			message.AddInt32("view", int32(field));
			message.AddString("text", i % 2 == 0 ? "even" : "odd");
		} else if (i % 3 == 2) {
			message = BMessage(B_DISPLAY_CLICK);
			message.AddInt32("view", int32(check));
		}
		// A failed send is the expected end here: the window has gone.
		if (target.SendMessage(&message) != B_OK)
			return;
		posted->fetch_add(1);
	}
}

} // namespace

TEST(WindowThreadsTest, ClosingAWindowWhileMessagesKeepArriving)
{
	PrivateHome home;
	AttachedConnection connection;
	for (int32 round = 0; round < 5; round++) {
		SCOPED_TRACE(round);
		SmallWindow small;
		small.window->Show();
		BMessenger target(small.window);
		std::atomic<int32> posted{0};
		std::atomic<bool> done{false};
		// The display ids are read before the thread starts, so the producer never touches the
		// views themselves.
		std::thread producer(flood, target, small.field->DisplayId(), small.check->DisplayId(),
		                     &posted, &done);
		// Let the window get busy, then close it as the close box would.
		while (posted.load() < 200 && !done.load())
			std::this_thread::yield();
		// Rounds 0, 2 and 4 close by message, behind what is already queued; rounds 1 and 3 take
		// the lock and quit from this thread.
		if (round % 2 == 0) {
			ASSERT_EQ(target.SendMessage(B_QUIT_REQUESTED), B_OK);
		} else {
			ASSERT_EQ(small.window->LockWithTimeout(20000000), B_OK);
			small.window->Quit();
		}
		// The producer stops once its sends fail. It writes to posted and done, which are locals
		// of this round, so it must have ended before they go.
		producer.join();
		EXPECT_TRUE(small.record->WaitForDeleted());
		EXPECT_TRUE(wait_until_gone(target));
		EXPECT_GT(connection->CountUpdates(), 0);
	}
}

TEST(WindowThreadsTest, OpeningAndClosingManyWindowsFromSeveralThreads)
{
	PrivateHome home;
	AttachedConnection connection;
	// The seed shifts the choice of how to close, so neighbouring threads start with different
	// ways. Four threads with 20 windows each make 80 in all.
	auto worker = [](int32 seed) {
		for (int32 i = 0; i < 20; i++) {
			SmallWindow small;
			small.window->Show();
			BMessenger target(small.window);
			for (int32 j = 0; j < 10; j++)
				(void)target.SendMessage(kReport);
			BMessage shortcut(B_DISPLAY_SHORTCUT);
			shortcut.AddInt32("key", 'n');
			shortcut.AddInt32("modifiers", int32(B_COMMAND_KEY));
			(void)target.SendMessage(&shortcut);
			if ((i + seed) % 2 == 0) {
				(void)target.SendMessage(B_QUIT_REQUESTED);
			} else if (small.window->LockWithTimeout(20000000) == B_OK) {
				// Another thread touching the views, with the lock held, then closing.
				small.field->SetText("from another thread");
				small.window->Quit();
			}
			// Waits for each window before making the next, so a thread has one window open at a
			// time.
			EXPECT_TRUE(small.record->WaitForDeleted());
		}
	};
	std::vector<std::thread> threads;
	for (int32 t = 0; t < 4; t++)
		threads.emplace_back(worker, t);
	for (std::thread& thread : threads)
		thread.join();
	// Every window has gone from the process's loopers (a looper being deleted stays listed
	// for a moment, so only the count is read).
	int32 windows = -1;
	wait_until([&] {
		// The list of loopers is shared by the whole process, so it is locked while it is counted,
		// and released between tries so that closing windows can leave it.
		BLooper::LockLooperList();
		windows = BLooper::CountLoopers();
		BLooper::UnlockLooperList();
		return windows == 0;
	});
	EXPECT_EQ(windows, 0);
}
