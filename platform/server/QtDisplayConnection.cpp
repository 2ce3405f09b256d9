/*
 * Carries window updates from any thread to Qt widgets on the main thread and answers size and
 * screen queries in the other direction. Apply queues an update under fLock and posts at most one
 * pending drain; DrainFor swaps the queue out, runs the operations without holding the lock, then
 * lets each touched window finish its batch. The window table, the watcher and fDraining have no
 * lock, because just the main thread uses them. Queries run a closure there and wait for it up to
 * kQueryTimeout. Shutdown refuses new updates before it deletes the windows, so nothing can be
 * queued for a window that has gone.
 */
#include "platform/server/QtDisplayConnection.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "platform/server/FontMapper.h"
#include "platform/server/MainThread.h"
#include "platform/server/ServerWindow.h"
#include "platform/server/TextLayout.h"

namespace {

// Keys, drags and focus of every widget of every window pass here before the widget sees them,
// so that shortcuts work whatever has the focus and drops land on the window as a whole.
class InputWatcher : public QObject {
public:
	explicit InputWatcher(QObject* parent) : QObject(parent) {}

	bool eventFilter(QObject* watched, QEvent* event) override
	{
		// Returning true stops the event before the widget gets it. Qt sends ShortcutOverride
		// ahead of KeyPress for the same key, so FilterKey can see one key press twice, under
		// different event types.
		switch (event->type()) {
		case QEvent::KeyPress:
		case QEvent::ShortcutOverride: {
			ServerWindow* window = WindowOf(watched);
			return window != nullptr && window->FilterKey(watched, static_cast<QKeyEvent*>(event));
		}
		case QEvent::DragEnter:
		case QEvent::DragMove:
		case QEvent::Drop: {
			ServerWindow* window = WindowOf(watched);
			return window != nullptr && window->FilterDrag(event);
		}
		default:
			return false;
		}
	}

	static ServerWindow* WindowOf(QObject* object)
	{
		// Accepts nullptr, which the focus handler passes when no widget has the focus. Widgets
		// whose top-level window is not a ServerWindow also give nullptr, so their events pass
		// through unfiltered.
		auto* widget = qobject_cast<QWidget*>(object);
		if (widget == nullptr)
			return nullptr;
		return dynamic_cast<ServerWindow*>(widget->window());
	}
};

QString plain_label(const BString& label)
{
	// Qt reads a single ampersand in a button or menu text as an access key marker and does not
	// draw it. Doubling it keeps the measured width true: "Cut & Paste" becomes "Cut && Paste" and
	// shows one ampersand.
	QString text = QString::fromUtf8(label.String(), label.Length());
	text.replace(QLatin1Char('&'), QStringLiteral("&&"));
	return text;
}

int frame_pixels(float size)
{
	// A frame's width is the distance between its first and last pixel, so it covers one pixel
	// more: 99.0 gives 100. Negative sizes give at least 1.
	return std::max(1, int(std::lround(size)) + 1);
}

// The size the desktop gives a widget of the query's kind, in pixels.
QSize preferred_size(const SizeQuery& query)
{
	const ViewState& state = query.state;
	const QFont font = FontMapper::ToQFont(state.font);
	const int frameWidth = frame_pixels(state.frame.Width());
	const int frameHeight = frame_pixels(state.frame.Height());
	switch (state.kind) {
	case ViewKind::Button: {
		QPushButton button(plain_label(state.label));
		button.setFont(font);
		const QSize hint = button.sizeHint();
		// Buttons keep a comfortable click target, as the desktop's dialogs do.
		return QSize(std::max(hint.width(), 80), hint.height());
	}
	case ViewKind::CheckBox: {
		QCheckBox box(plain_label(state.label));
		box.setFont(font);
		return box.sizeHint();
	}
	case ViewKind::TextControl: {
		QLineEdit edit;
		edit.setFont(font);
		int width = frameWidth;
		// The label can only widen the field: with a frame of 100 pixels, a label 40 pixels wide
		// asks for 40 + 6 + 60 = 106, while a frame of 200 stays at 200.
		if (state.label.Length() > 0) {
			const QFontMetrics metrics(font);
			width = std::max(
			    width, metrics.horizontalAdvance(QString::fromUtf8(state.label.String())) + 6 + 60);
		}
		return QSize(width, edit.sizeHint().height());
	}
	case ViewKind::MenuBar: {
		QMenuBar bar;
		// A native menu bar is drawn by the platform outside the widget, so its size hint would
		// not describe a bar inside the window.
		bar.setNativeMenuBar(false);
		for (const BString& label : query.itemLabels)
			bar.addMenu(plain_label(label));
		return QSize(std::max(frameWidth, bar.sizeHint().width()), bar.sizeHint().height());
	}
	case ViewKind::ScrollView: {
		const int extent = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
		const int border = state.border == B_NO_BORDER ? 0 : 2;
		// Built outward from the target: a target width of 99 is 100 pixels, 102 with a border,
		// plus the style's scroll bar extent if there is a vertical bar. The vertical bar adds to
		// the width, the horizontal one to the height.
		int width = frame_pixels(query.targetWidth) + border;
		int height = frame_pixels(query.targetHeight) + border;
		if (state.verticalScrollBar)
			width += extent;
		if (state.horizontalScrollBar)
			height += extent;
		return QSize(width, height);
	}
	case ViewKind::TextView:
		// The text wrapped at the view's width, in the fonts it is shown in.
		return TextLayout::Measure(state);
	case ViewKind::StringView: {
		QLabel label(QString::fromUtf8(state.label.String(), state.label.Length()));
		label.setFont(font);
		// One line high, whatever it shows later; as wide as the frame it was given at least.
		const QFontMetrics metrics(font);
		return QSize(std::max(frameWidth, label.sizeHint().width()),
		             std::max(label.sizeHint().height(), metrics.height()));
	}
	default:
		// Lists, boxes and plain views have no size of their own.
		return QSize(frameWidth, frameHeight);
	}
}

} // namespace

QtDisplayConnection::QtDisplayConnection()
{
	if (MainThread::IsCurrent())
		Install();
}

QtDisplayConnection::~QtDisplayConnection()
{
	if (MainThread::IsCurrent())
		Shutdown();
}

void QtDisplayConnection::Install()
{
	if (fWatcher != nullptr || qApp == nullptr)
		return;
	fWatcher = new InputWatcher(qApp);
	qApp->installEventFilter(fWatcher);
	// The watcher is the connection's context object, so deleting it in Shutdown also ends these
	// calls.
	QObject::connect(qApp, &QApplication::focusChanged, fWatcher, [](QWidget*, QWidget* now) {
		if (ServerWindow* window = InputWatcher::WindowOf(now))
			window->FocusChanged(now);
	});
}

void QtDisplayConnection::Apply(std::unique_ptr<DisplayUpdate> update)
{
	if (update == nullptr)
		return;
	std::lock_guard<std::mutex> guard(fLock);
	if (fShutDown)
		return;
	fQueue.push_back(std::move(update));
	// One drain takes every update queued by then, so a busy window's updates reach the
	// widgets in batches rather than one event each.
	if (!fDrainPosted)
		PostDrain();
}

void QtDisplayConnection::PostDrain()
{
	std::weak_ptr<QtDisplayConnection> self = weak_from_this();
	// The closure holds a weak reference, so a drain still waiting in the event loop neither keeps
	// the connection alive nor touches one that has gone. Callers hold fLock. If posting fails the
	// flag stays false, and the next Apply tries again.
	fDrainPosted = MainThread::Post([self] {
		               if (auto connection = self.lock())
			               connection->DrainFor(false);
	               }) == B_OK;
}

void QtDisplayConnection::Drain()
{
	DrainFor(true);
}

void QtDisplayConnection::DrainFor(bool whole)
{
	MainThread::AssertCurrent("QtDisplayConnection::Drain");
	// Applying an update can lead back here, for instance through a window's beforeMenus callback.
	// A nested drain would run later updates in the middle of an earlier one, so it returns at
	// once.
	if (fDraining)
		return;
	fDraining = true;
	QElapsedTimer clock;
	clock.start();
	std::vector<ServerWindow*> touched;
	bool more = true;
	while (more) {
		std::deque<std::unique_ptr<DisplayUpdate>> batch;
		{
			std::lock_guard<std::mutex> guard(fLock);
			// Cleared in the same locked section that takes the queue: an update arriving after
			// the swap finds the flag false and posts a drain of its own, so none is left
			// stranded.
			fDrainPosted = false;
			batch.swap(fQueue);
		}
		if (batch.empty())
			break;
		while (!batch.empty()) {
			std::unique_ptr<DisplayUpdate> update = std::move(batch.front());
			batch.pop_front();
			ApplyUpdate(*update);
			// Looked up after applying, so a window this very update created is included and one
			// it closed is not.
			if (ServerWindow* window = WindowOf(update->window)) {
				if (std::find(touched.begin(), touched.end(), window) == touched.end())
					touched.push_back(window);
			}
			// Checked after each update, so a sliced drain makes progress even if one update alone
			// exceeds the limit. With updates of 3 ms each it stops after the third, at 9 ms.
			if (!whole && clock.elapsed() >= kDrainSliceMs) {
				more = false;
				break;
			}
		}
		if (!batch.empty()) {
			// The rest goes back before what arrived meanwhile, and waits for its turn.
			std::lock_guard<std::mutex> guard(fLock);
			if (!fShutDown) {
				fQueue.insert(fQueue.begin(), std::make_move_iterator(batch.begin()),
				              std::make_move_iterator(batch.end()));
				if (!fDrainPosted)
					PostDrain();
			}
		}
	}
	for (ServerWindow* window : touched) {
		// A later update may have closed a window already noted here. CloseWindow takes it out of
		// the table but defers its deletion, so its id can still be read and the window is
		// skipped.
		if (fWindows.count(window->Id()) != 0)
			window->FinishDrain(whole);
	}
	fDraining = false;
}

void QtDisplayConnection::ApplyUpdate(DisplayUpdate& update)
{
	for (DisplayOp& op : update.ops) {
		if (auto* create = std::get_if<display_op::WindowCreate>(&op)) {
			// A create for an id already in the table falls through to the window's own Apply,
			// which takes the new settings and keeps the widgets.
			if (fWindows.count(create->window) == 0) {
				std::weak_ptr<QtDisplayConnection> self = weak_from_this();
				fWindows[create->window] = new ServerWindow(*create, [self] {
					if (auto connection = self.lock())
						connection->Drain();
				});
				continue;
			}
		}
		if (auto* close = std::get_if<display_op::WindowClose>(&op)) {
			CloseWindow(close->window);
			continue;
		}
		ServerWindow* window = WindowOf(update.window);
		if (window != nullptr)
			window->Apply(op);
	}
}

void QtDisplayConnection::CloseWindow(display_id id)
{
	auto it = fWindows.find(id);
	if (it == fWindows.end())
		return;
	ServerWindow* window = it->second;
	// Taken out of the table first, so lookups made while the window hides no longer find it.
	fWindows.erase(it);
	window->hide();
	if (QWidget* panel = window->PanelWidget())
		panel->hide();
	// The window may be in the middle of one of its own handlers (a menu about to open).
	window->deleteLater();
}

ServerWindow* QtDisplayConnection::WindowOf(display_id window) const
{
	auto it = fWindows.find(window);
	return it != fWindows.end() ? it->second : nullptr;
}

void QtDisplayConnection::Shutdown()
{
	MainThread::AssertCurrent("QtDisplayConnection::Shutdown");
	{
		// The flag and the queue change under one lock: an Apply running at the same time either
		// queues before this and is cleared, or sees the flag and drops its update.
		std::lock_guard<std::mutex> guard(fLock);
		fShutDown = true;
		fQueue.clear();
	}
	for (auto& [id, window] : fWindows)
		delete window;
	fWindows.clear();
	delete fWatcher;
	fWatcher = nullptr;
}

status_t QtDisplayConnection::GetPreferredSize(const SizeQuery& query, float* width, float* height)
{
	if (width == nullptr || height == nullptr)
		return B_BAD_VALUE;
	// Shared with the closure, as the query is copied into it, so both stay valid if the wait
	// times out and this call returns before the closure has run.
	auto result = std::make_shared<QSize>();
	status_t status = MainThread::Call(
	    [query, result] {
		    if (qApp != nullptr)
			    *result = preferred_size(query);
	    },
	    kQueryTimeout);
	if (status != B_OK)
		return status;
	// A default QSize is invalid, which tells "never measured" from a real answer. Pixels turn
	// back into a kit size by subtracting one: 100 pixels are returned as 99.
	if (!result->isValid())
		return B_NO_INIT;
	*width = float(result->width() - 1);
	*height = float(result->height() - 1);
	return B_OK;
}

status_t QtDisplayConnection::GetScreenFrame(display_id window, BRect* frame)
{
	if (frame == nullptr)
		return B_BAD_VALUE;
	auto result = std::make_shared<QRect>();
	std::weak_ptr<QtDisplayConnection> self = weak_from_this();
	status_t status = MainThread::Call(
	    [self, window, result] {
		    QScreen* screen = nullptr;
		    if (auto connection = self.lock()) {
			    if (ServerWindow* shown = connection->WindowOf(window))
				    screen = shown->screen();
		    }
		    // An unknown or already closed window gets the primary screen rather than an error.
		    if (screen == nullptr)
			    screen = QGuiApplication::primaryScreen();
		    if (screen != nullptr)
			    *result = screen->geometry();
	    },
	    kQueryTimeout);
	if (status != B_OK)
		return status;
	// QRect's right and bottom are the last pixels inside, as in a BRect, so no correction is
	// needed: a screen 1920 wide starting at 0 gives a right edge of 1919.
	if (!result->isValid())
		return B_NO_INIT;
	*frame = BRect(float(result->left()), float(result->top()), float(result->right()),
	               float(result->bottom()));
	return B_OK;
}
