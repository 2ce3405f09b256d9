// The clipboard: its lock, clearing, committing to the desktop through the hook, reverting, and
// what stays in the process without a desktop.

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "platform/app/Clipboard.h"
#include "platform/kernel/OS.h"

namespace {

// Stands in for the desktop's clipboard as the display server offers it.
class DesktopClipboard : public ClipboardHook {
public:
	// Takes the text by length, so the bytes need no terminating null. Each call counts, even one
	// that sets the same or an empty text, which lets a test tell one commit from two.
	status_t SetText(const char* text, size_t length) override
	{
		std::lock_guard<std::mutex> guard(fLock);
		fText.SetTo(text, int32(length));
		fSets++;
		return B_OK;
	}

	bool GetText(BString* text) override
	{
		std::lock_guard<std::mutex> guard(fLock);
		// The count separates a clipboard nobody has set from one set to empty text: after
		// SetText("", 0) fSets is 1, so this returns true with an empty string.
		if (fSets == 0 && fText.Length() == 0)
			return false;
		*text = fText;
		return true;
	}

	// Changes the text without going through a BClipboard. It raises the count too, so a test that
	// compares counts must take its starting value afterwards.
	void UserCopied(const char* text)
	{
		std::lock_guard<std::mutex> guard(fLock);
		fText = text;
		fSets++;
	}

	BString Text()
	{
		std::lock_guard<std::mutex> guard(fLock);
		return fText;
	}

	int32 Sets()
	{
		std::lock_guard<std::mutex> guard(fLock);
		return fSets;
	}

private:
	std::mutex fLock;
	BString fText;
	int32 fSets = 0;
};

// Missing data gives "(none)" and not an empty string, so a comparison with "" passes only if an
// empty text field is really there.
BString text_of(const BMessage* data)
{
	const void* bytes = nullptr;
	ssize_t size = 0;
	if (data == nullptr || data->FindData("text/plain", B_MIME_TYPE, &bytes, &size) != B_OK)
		return BString("(none)");
	BString text;
	text.SetTo(static_cast<const char*>(bytes), int32(size));
	return text;
}

// Replaces the whole contents under one lock. It returns void because the ASSERT macros leave the
// function with a plain return.
void copy(BClipboard* clipboard, const char* text)
{
	ASSERT_TRUE(clipboard->Lock());
	ASSERT_EQ(clipboard->Clear(), B_OK);
	ASSERT_EQ(clipboard->Data()->AddData("text/plain", B_MIME_TYPE, text, ssize_t(strlen(text))),
	          B_OK);
	EXPECT_EQ(clipboard->Commit(), B_OK);
	clipboard->Unlock();
}

TEST(ClipboardTest, TheSystemClipboardIsNamedSystem)
{
	ASSERT_NE(be_clipboard, nullptr);
	EXPECT_STREQ(be_clipboard->Name(), "system");
}

TEST(ClipboardTest, CommitHandsPlainTextToTheDesktop)
{
	DesktopClipboard desktop;
	BClipboard::SetHook(&desktop);
	BClipboard clipboard("system");

	struct Row {
		const char* name;
		const char* text;
	};
	const Row rows[] = {
	    {"plain text", "/tmp/a.txt\n  1: match\n"},
	    {"UTF-8", "日本語のテキスト"},
	    {"empty results still clear and commit", ""},
	};
	for (const Row& row : rows) {
		SCOPED_TRACE(row.name);
		// The desktop's count only grows, so each row measures from its own start: the first row
		// must take it from 0 to 1, the second from 1 to 2.
		int32 before = desktop.Sets();
		copy(&clipboard, row.text);
		EXPECT_EQ(desktop.Sets(), before + 1);
		EXPECT_EQ(desktop.Text(), BString(row.text));
		ASSERT_TRUE(clipboard.Lock());
		EXPECT_EQ(text_of(clipboard.Data()), BString(row.text));
		clipboard.Unlock();
	}

	// Text the user copied in another program shows up at the next lock.
	desktop.UserCopied("from elsewhere");
	ASSERT_TRUE(clipboard.Lock());
	EXPECT_EQ(text_of(clipboard.Data()), BString("from elsewhere"));
	clipboard.Unlock();
	// The hook is a plain pointer to a local object, so it is taken out before that object goes
	// out of scope.
	BClipboard::SetHook(nullptr);
}

TEST(ClipboardTest, WithoutADesktopTheDataStaysInTheProcess)
{
	BClipboard::SetHook(nullptr);
	BClipboard clipboard("system");
	copy(&clipboard, "kept here");
	ASSERT_TRUE(clipboard.Lock());
	EXPECT_EQ(text_of(clipboard.Data()), BString("kept here"));

	// Revert drops what was written since the last commit.
	ASSERT_EQ(clipboard.Clear(), B_OK);
	clipboard.Data()->AddData("text/plain", B_MIME_TYPE, "draft", 5);
	ASSERT_EQ(clipboard.Revert(), B_OK);
	EXPECT_EQ(text_of(clipboard.Data()), BString("kept here"));
	// Unlocking without a commit keeps the committed data too.
	ASSERT_EQ(clipboard.Clear(), B_OK);
	clipboard.Unlock();
	ASSERT_TRUE(clipboard.Lock());
	EXPECT_EQ(text_of(clipboard.Data()), BString("kept here"));
	clipboard.Unlock();
	// The one copy() above was committed. The reverted draft and the abandoned Clear must leave
	// the count at 1.
	EXPECT_EQ(clipboard.LocalCount(), 1u);
}

TEST(ClipboardTest, DataNeedsTheLockAndTheLockExcludesOtherThreads)
{
	BClipboard clipboard("system");
	EXPECT_EQ(clipboard.Data(), nullptr);
	EXPECT_EQ(clipboard.Clear(), B_NOT_ALLOWED);
	EXPECT_EQ(clipboard.Commit(), B_NOT_ALLOWED);
	EXPECT_EQ(clipboard.Revert(), B_NOT_ALLOWED);

	ASSERT_TRUE(clipboard.Lock());
	ASSERT_TRUE(clipboard.Lock()) << "the lock nests in one thread";
	std::atomic<bool> otherHasIt{false};
	// The async policy forces a new thread. A deferred task would run inside get(), in the thread
	// that already holds the lock, and would prove nothing.
	std::future<void> other = std::async(std::launch::async, [&] {
		EXPECT_EQ(clipboard.Data(), nullptr) << "not while another thread holds the lock";
		ASSERT_TRUE(clipboard.Lock());
		otherHasIt = true;
		EXPECT_EQ(text_of(clipboard.Data()), BString("written first"));
		clipboard.Unlock();
	});
	// Gives the other thread 50 ms to reach its Lock. If it is slower than that, the check below
	// still passes, so a busy machine cannot cause a false failure.
	snooze(50000);
	EXPECT_FALSE(otherHasIt.load());
	clipboard.Unlock();
	snooze(50000);
	EXPECT_FALSE(otherHasIt.load()) << "still locked once";
	// Of the two nested locks one is still held, so Data() is usable here and the other thread can
	// first see the text after the final Unlock.
	clipboard.Data()->AddData("text/plain", B_MIME_TYPE, "written first", 13);
	EXPECT_EQ(clipboard.Commit(), B_OK);
	clipboard.Unlock();
	ASSERT_EQ(other.wait_for(std::chrono::seconds(30)), std::future_status::ready);
	other.get();
	EXPECT_TRUE(otherHasIt.load());
}

} // namespace
