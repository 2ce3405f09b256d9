// Input back to the window: clicks, typing, list selections and invocations, keys (text editing
// keys, window and menu shortcuts, F10, Enter), dropped files, the keyboard focus, moves and
// resizes, the close box and a file panel's answer -- each posted into the window's queue.

#include "platform/server/ServerWindow.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMimeData>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QTextEdit>
#include <QUrl>

#include <algorithm>
#include <cmath>

#include "platform/app/AppDefs.h"
#include "platform/app/Message.h"
#include "platform/server/FilePanelDialog.h"
#include "platform/server/KitConversions.h"
#include "platform/server/OutlineView.h"
#include "platform/storage/EntryRef.h"

namespace {

// How many of the texts and selections the user made are kept to recognise their echo.
constexpr size_t kMaxPostedTexts = 64;

// Dropped files are only read, never taken away from where they are: the drop is a copy, or a
// link where the source offers no copy; a source that offers only a move is refused.
bool choose_drop_action(QDropEvent* drop)
{
	const Qt::DropAction proposed = drop->proposedAction();
	const Qt::DropActions possible = drop->possibleActions() | proposed;
	Qt::DropAction action = Qt::IgnoreAction;
	if (proposed == Qt::CopyAction || proposed == Qt::LinkAction)
		action = proposed;
	else if (possible & Qt::CopyAction)
		action = Qt::CopyAction;
	else if (possible & Qt::LinkAction)
		action = Qt::LinkAction;
	if (action == Qt::IgnoreAction) {
		drop->ignore();
		return false;
	}
	drop->setDropAction(action);
	drop->accept();
	return true;
}

uint32 kit_modifiers(Qt::KeyboardModifiers modifiers)
{
	uint32 result = 0;
	if (modifiers & Qt::ControlModifier)
		result |= B_COMMAND_KEY;
	if (modifiers & Qt::ShiftModifier)
		result |= B_SHIFT_KEY;
	if (modifiers & Qt::AltModifier)
		result |= B_OPTION_KEY;
	return result;
}

// The keys with which a text field edits its own text.
bool is_editing_key(QKeyEvent* event)
{
	for (QKeySequence::StandardKey key :
	     {QKeySequence::SelectAll, QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste,
	      QKeySequence::Undo, QKeySequence::Redo}) {
		if (event->matches(key))
			return true;
	}
	return false;
}

// The kit's key for a key event: a capital letter, B_ESCAPE, or 0 for any other key.
uint32 kit_key(int key)
{
	if (key >= Qt::Key_A && key <= Qt::Key_Z)
		return uint32('A' + (key - Qt::Key_A));
	if (key == Qt::Key_Escape)
		return B_ESCAPE;
	return 0;
}

BMessage shortcut_message(uint32 key, uint32 modifiers)
{
	BMessage shortcut(B_DISPLAY_SHORTCUT);
	shortcut.AddInt32("key", int32(key));
	shortcut.AddInt32("modifiers", int32(modifiers));
	return shortcut;
}

// The refs of the paths that name entries; others are left out.
void add_refs(BMessage* message, const char* name, const QStringList& paths)
{
	for (const QString& path : paths) {
		entry_ref ref;
		if (get_ref_for_path(path.toUtf8().constData(), &ref) == B_OK)
			message->AddRef(name, &ref);
	}
}

} // namespace

// #pragma mark - the views' input

void ServerWindow::ConnectInput(ViewEntry& entry)
{
	switch (entry.kind) {
	case ViewKind::Button:
	case ViewKind::CheckBox:
		ConnectClicks(entry.id, entry.widget);
		break;
	case ViewKind::TextControl:
		ConnectLineEdit(entry.id, entry.widget);
		break;
	case ViewKind::TextView:
		ConnectTextEdit(entry.id, entry.widget);
		break;
	case ViewKind::ListView:
	case ViewKind::OutlineListView:
		ConnectList(entry.id, entry.widget);
		break;
	default:
		break;
	}
}

void ServerWindow::ConnectClicks(display_id view, QWidget* button)
{
	// Buttons and check boxes are QAbstractButtons; a click the server made itself is not the
	// user's.
	connect(static_cast<QAbstractButton*>(button), &QAbstractButton::clicked, this, [this, view] {
		if (fApplying != 0)
			return;
		BMessage click(B_DISPLAY_CLICK);
		click.AddInt32("view", int32(view));
		Post(&click);
	});
}

void ServerWindow::RememberPostedText(display_id view, const QString& text)
{
	auto it = fViews.find(view);
	if (it == fViews.end())
		return;
	it->second.postedTexts.push_back(text);
	if (it->second.postedTexts.size() > kMaxPostedTexts)
		it->second.postedTexts.pop_front();
}

void ServerWindow::ConnectLineEdit(display_id view, QWidget* widget)
{
	QLineEdit* edit = LineEditOf(widget);
	connect(edit, &QLineEdit::textEdited, this, [this, view, edit](const QString& text) {
		if (fViews.count(view) == 0)
			return;
		RememberPostedText(view, text);
		BMessage typed(B_DISPLAY_TEXT);
		typed.AddInt32("view", int32(view));
		typed.AddString("text", text.toUtf8().constData());
		const int32 cursor = byte_offset(text, edit->cursorPosition());
		typed.AddInt32("selection_start", cursor);
		typed.AddInt32("selection_end", cursor);
		Post(&typed);
	});
}

void ServerWindow::ConnectTextEdit(display_id view, QWidget* widget)
{
	auto* text = static_cast<QTextEdit*>(widget);
	connect(text, &QTextEdit::textChanged, this, [this, view, text] {
		if (fApplying != 0 || text->isReadOnly())
			return;
		const QString plain = text->toPlainText();
		if (fViews.count(view) == 0)
			return;
		RememberPostedText(view, plain);
		BMessage typed(B_DISPLAY_TEXT);
		typed.AddInt32("view", int32(view));
		typed.AddString("text", plain.toUtf8().constData());
		Post(&typed);
	});
}

void ServerWindow::ConnectList(display_id view, QWidget* widget)
{
	auto* list = static_cast<OutlineView*>(widget);
	list->onSelection = [this, view](const std::vector<int32>& rows) {
		auto it = fViews.find(view);
		if (it != fViews.end()) {
			it->second.postedSelections.push_back(to_ranges(rows));
			if (it->second.postedSelections.size() > kMaxPostedTexts)
				it->second.postedSelections.pop_front();
		}
		BMessage selection(B_DISPLAY_LIST_SELECTION);
		selection.AddInt32("view", int32(view));
		for (int32 row : rows)
			selection.AddInt32("index", row);
		Post(&selection);
	};
	list->onInvoke = [this, view](int32 row) {
		BMessage invoke(B_DISPLAY_LIST_INVOKE);
		invoke.AddInt32("view", int32(view));
		invoke.AddInt32("index", row);
		Post(&invoke);
	};
	list->onExpand = [this, view](int32 row, bool expanded) {
		BMessage expand(B_DISPLAY_LIST_EXPAND);
		expand.AddInt32("view", int32(view));
		expand.AddInt32("index", row);
		expand.AddBool("expanded", expanded);
		Post(&expand);
	};
}

// #pragma mark - keys

bool ServerWindow::FilterKey(QObject* receiver, QKeyEvent* event)
{
	// A focused text field edits its own text with these keys, even where a menu item has the
	// same key (Ctrl+A selects the field's text, not the list's rows).
	if (IsTextWidget(receiver) && is_editing_key(event))
		return false;
	if (FilterWindowShortcut(event) || FilterMenuShortcut(event))
		return true;
	if (event->type() != QEvent::KeyPress)
		return false;
	const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
	if (modifiers != Qt::NoModifier)
		return false;
	const int key = event->key();
	if (key == Qt::Key_F10)
		return OpenMenuBar();
	if (key == Qt::Key_Return || key == Qt::Key_Enter)
		return FilterEnter(receiver);
	return false;
}

bool ServerWindow::FilterEnter(QObject* receiver)
{
	// Lists invoke their row, multi-line texts take the line break, menus their item.
	auto* widget = qobject_cast<QWidget*>(receiver);
	for (QWidget* w = widget; w != nullptr && w != this; w = w->parentWidget()) {
		if (dynamic_cast<OutlineView*>(w) != nullptr)
			return false;
		if (auto* text = qobject_cast<QTextEdit*>(w); text != nullptr && !text->isReadOnly())
			return false;
	}
	if (widget != nullptr && widget->window() != this)
		return false;
	BMessage enter(B_DISPLAY_ENTER);
	Post(&enter);
	return true;
}

bool ServerWindow::IsTextWidget(QObject* receiver) const
{
	auto* widget = qobject_cast<QWidget*>(receiver);
	if (widget == nullptr || widget->window() != this)
		return false;
	return qobject_cast<QLineEdit*>(widget) != nullptr ||
	       qobject_cast<QTextEdit*>(widget) != nullptr;
}

bool ServerWindow::FilterWindowShortcut(QKeyEvent* event)
{
	const uint32 key = kit_key(event->key());
	if (key == 0)
		return false;
	const uint32 modifiers = kit_modifiers(event->modifiers() & ~Qt::KeypadModifier);
	const auto found =
	    std::find(fShortcuts.begin(), fShortcuts.end(), std::make_pair(key, modifiers));
	if (found == fShortcuts.end())
		return false;
	if (event->type() == QEvent::KeyPress) {
		BMessage shortcut = shortcut_message(key, modifiers);
		Post(&shortcut);
	}
	event->accept();
	return true;
}

bool ServerWindow::FilterMenuShortcut(QKeyEvent* event)
{
	// The menus' keys are taken here, so that they work whatever has the focus.
	const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
	const int key = event->key();
	if (!(modifiers & Qt::ControlModifier) || key < Qt::Key_A || key > Qt::Key_Z)
		return false;
	const char letter = char('A' + (key - Qt::Key_A));
	const uint32 kitModifiers = kit_modifiers(modifiers);
	for (const auto& [id, entry] : fItems) {
		if (entry.state.shortcut != letter ||
		    (entry.state.modifiers | B_COMMAND_KEY) != kitModifiers)
			continue;
		if (!IsItemUsable(entry))
			continue;
		if (event->type() == QEvent::KeyPress) {
			BMessage shortcut = shortcut_message(uint32(letter), kitModifiers);
			Post(&shortcut);
		}
		event->accept();
		return true;
	}
	return false;
}

// #pragma mark - drops, focus, the file panel

bool ServerWindow::FilterDrag(QEvent* event)
{
	auto* drop = static_cast<QDropEvent*>(event);
	const QMimeData* data = drop->mimeData();
	if (data == nullptr || !data->hasUrls())
		return false;
	QStringList paths;
	for (const QUrl& url : data->urls()) {
		// Other schemes (smb:, sftp:) name nothing this program can search.
		if (url.isLocalFile())
			paths.append(url.toLocalFile());
	}
	if (paths.isEmpty())
		return false;
	// Filtered either way, so that the text field under the pointer never takes the drop.
	if (!choose_drop_action(drop) || event->type() != QEvent::Drop)
		return true;
	BMessage dropped(B_SIMPLE_DATA);
	add_refs(&dropped, "refs", paths);
	Post(&dropped);
	return true;
}

void ServerWindow::FocusChanged(QWidget* now)
{
	if (fApplying != 0)
		return;
	const display_id view = ViewOfWidget(now);
	if (view == fFocus)
		return;
	fFocus = view;
	BMessage focus(B_DISPLAY_FOCUS);
	focus.AddInt32("view", int32(view));
	Post(&focus);
}

void ServerWindow::Apply(const display_op::Focus& focus)
{
	fFocus = focus.view;
	QWidget* widget = WidgetOf(focus.view);
	if (widget == nullptr)
		return;
	if (QLineEdit* edit = LineEditOf(widget))
		widget = edit;
	widget->setFocus(Qt::OtherFocusReason);
}

void ServerWindow::PostFilePanelDone(bool accepted)
{
	BMessage done(B_DISPLAY_PANEL_DONE);
	if (accepted && fFilePanel->IsSavePanel() && !fFilePanel->ChosenPaths().isEmpty()) {
		// The file need not exist yet: its folder and its name.
		const QFileInfo file(fFilePanel->ChosenPaths().first());
		add_refs(&done, "refs", {file.absolutePath()});
		done.AddString("name", file.fileName().toUtf8().constData());
		done.AddInt32("file_type", int32(fFilePanel->ChosenFileType()));
	} else if (accepted) {
		add_refs(&done, "refs", fFilePanel->ChosenPaths());
	}
	add_refs(&done, "directory", {fFilePanel->directory().absolutePath()});
	Post(&done);
}

// #pragma mark - the window's own events

void ServerWindow::closeEvent(QCloseEvent* event)
{
	// The window decides (QuitRequested); it closes through its own update.
	event->ignore();
	BMessage quit(B_QUIT_REQUESTED);
	Post(&quit);
}

void ServerWindow::moveEvent(QMoveEvent* event)
{
	QWidget::moveEvent(event);
	const QPoint where = geometry().topLeft();
	if (fApplying != 0 || !isVisible())
		return;
	if (where.x() == int(std::lround(fFrame.left)) && where.y() == int(std::lround(fFrame.top)))
		return;
	fFrame.OffsetTo(float(where.x()), float(where.y()));
	BMessage moved(B_WINDOW_MOVED);
	moved.AddPoint("where", BPoint(float(where.x()), float(where.y())));
	Post(&moved);
}

void ServerWindow::resizeEvent(QResizeEvent* event)
{
	QWidget::resizeEvent(event);
	const QSize size = event->size();
	const float width = float(size.width() - 1);
	const float height = float(size.height() - 1);
	const float dw = width - fFrame.Width();
	const float dh = height - fFrame.Height();
	if (dw == 0 && dh == 0)
		return;
	// Lay the views out at once, as the window will, so that a busy window still repaints
	// well while the user drags its edge.
	fFrame.right = fFrame.left + width;
	fFrame.bottom = fFrame.top + height;
	for (display_id view : fTopViews) {
		auto it = fViews.find(view);
		if (it != fViews.end())
			FollowResize(it->second, dw, dh);
	}
	if (fApplying != 0)
		return;
	BMessage resized(B_WINDOW_RESIZED);
	resized.AddFloat("width", width);
	resized.AddFloat("height", height);
	Post(&resized);
}

void ServerWindow::changeEvent(QEvent* event)
{
	QWidget::changeEvent(event);
	if (event->type() != QEvent::ActivationChange)
		return;
	BMessage activated(B_DISPLAY_ACTIVATED);
	activated.AddBool("active", isActiveWindow());
	Post(&activated);
}
