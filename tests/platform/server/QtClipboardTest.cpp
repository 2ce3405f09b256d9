// A clipboard commit reaches the desktop clipboard as UTF-8 "text/plain", and the desktop's
// text can be read back, from the main thread and from a window's thread alike.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include <atomic>
#include <string>
#include <thread>

#include "platform/app/Clipboard.h"
#include "platform/support/TypeConstants.h"
#include "tests/platform/server/ServerTestSupport.h"

namespace {

status_t commit_text(const std::string& text)
{
	if (!be_clipboard->Lock())
		return B_ERROR;
	status_t status = be_clipboard->Clear();
	if (status == B_OK)
		status = be_clipboard->Data()->AddData("text/plain", B_MIME_TYPE, text.data(),
		                                       ssize_t(text.size()));
	if (status == B_OK)
		status = be_clipboard->Commit();
	be_clipboard->Unlock();
	return status;
}

} // namespace

TEST(QtClipboardTest, CommitsReachTheDesktopAndComeBack)
{
	const struct {
		const char* name;
		std::string text;
		bool fromOtherThread;
	} cases[] = {
	    {"plain text from the main thread", "/tmp/a.txt\n  3:alpha\n", false},
	    {"UTF-8 from a window thread", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xc3\xa4\n", true},
	};
	for (const auto& test : cases) {
		SCOPED_TRACE(test.name);
		const QString expected = QString::fromUtf8(test.text.data(), qsizetype(test.text.size()));
		status_t status = B_ERROR;
		if (test.fromOtherThread) {
			std::thread writer([&] { status = commit_text(test.text); });
			// The writer never waits for the main thread, so it can be joined first.
			writer.join();
		} else {
			status = commit_text(test.text);
		}
		ASSERT_EQ(status, B_OK);
		ASSERT_TRUE(pump_until([&] { return QGuiApplication::clipboard()->text() == expected; }));
	}

	// What another program put there is what the kit reads, in any thread.
	for (bool fromOtherThread : {false, true}) {
		SCOPED_TRACE(fromOtherThread ? "read in a window thread" : "read in the main thread");
		const QString text = fromOtherThread ? QStringLiteral("elsewhere \u00e9 2")
		                                     : QStringLiteral("elsewhere \u00e9 1");
		QGuiApplication::clipboard()->setText(text);
		std::atomic<bool> done{false};
		std::string read;
		auto reader = [&] {
			if (be_clipboard->Lock()) {
				const void* data = nullptr;
				ssize_t size = 0;
				if (be_clipboard->Data()->FindData("text/plain", B_MIME_TYPE, &data, &size) == B_OK)
					read.assign(static_cast<const char*>(data), size_t(size));
				be_clipboard->Unlock();
			}
			done = true;
		};
		if (fromOtherThread) {
			std::thread thread(reader);
			// The reader asks the main thread, which must keep turning meanwhile.
			EXPECT_TRUE(pump_until([&] { return done.load(); }));
			thread.join();
		} else {
			reader();
		}
		EXPECT_EQ(read, text.toStdString());
	}
}
