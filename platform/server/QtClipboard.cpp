/*
 * Moves text between callers on any thread and the desktop clipboard, which is touched on the main
 * thread alone. Writing posts and returns at once, while reading waits for its answer up to a
 * timeout.
 */
#include "platform/server/QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <memory>

#include "platform/server/MainThread.h"

namespace {

constexpr bigtime_t kClipboardTimeout = 2000000;

} // namespace

status_t QtClipboard::SetText(const char* text, size_t length)
{
	if (text == nullptr && length > 0)
		return B_BAD_VALUE;
	// Converted before posting, so the caller's buffer need not outlive this call.
	QString value = QString::fromUtf8(text, qsizetype(length));
	auto put = [value] {
		if (QClipboard* clipboard = QGuiApplication::clipboard())
			clipboard->setText(value, QClipboard::Clipboard);
	};
	if (MainThread::IsCurrent()) {
		put();
		return B_OK;
	}
	// The writer does not wait: the text reaches the desktop in order with later reads.
	return MainThread::Post(put);
}

bool QtClipboard::GetText(BString* text)
{
	if (text == nullptr)
		return false;
	// Shared with the lambda, so a read that runs after the wait has timed out still writes to
	// live memory.
	auto result = std::make_shared<std::pair<bool, QByteArray>>(false, QByteArray());
	status_t status = MainThread::Call(
	    [result] {
		    QClipboard* clipboard = QGuiApplication::clipboard();
		    const QMimeData* data = clipboard != nullptr ? clipboard->mimeData() : nullptr;
		    if (data == nullptr || !data->hasText())
			    return;
		    *result = {true, data->text().toUtf8()};
	    },
	    kClipboardTimeout);
	if (status != B_OK || !result->first)
		return false;
	text->SetTo(result->second.constData(), int32(result->second.size()));
	return true;
}
