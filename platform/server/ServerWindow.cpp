#include "platform/server/ServerWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMoveEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QValidator>

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "platform/app/AppDefs.h"
#include "platform/app/Message.h"
#include "platform/server/FilePanelDialog.h"
#include "platform/server/FontMapper.h"
#include "platform/server/MainThread.h"
#include "platform/server/Mnemonics.h"
#include "platform/server/OutlineModel.h"
#include "platform/server/OutlineView.h"
#include "platform/server/StatusLabel.h"
#include "platform/server/TextLayout.h"
#include "platform/storage/EntryRef.h"

namespace {

constexpr size_t kMaxPostedTexts = 64;
// What a menu entry's action shows besides its access key: the kit's label as it is, and the
// shortcut column ("\tCtrl+N", or empty).
constexpr const char* kLabelProperty = "kitLabel";
constexpr const char* kKeysProperty = "kitKeys";

// Keeps the UTF-8 text within the limit, as the kit's text views count bytes, not characters:
// what an edit inserted past the limit (a paste, a typed character) is cut off at a character
// boundary. The insertion ends at the cursor, so the cut takes characters from before it.
class ByteLimitValidator : public QValidator {
public:
	ByteLimitValidator(int32 maxBytes, QObject* parent) : QValidator(parent), fMax(maxBytes) {}
	void SetLimit(int32 maxBytes) { fMax = maxBytes; }
	State validate(QString& input, int& pos) const override
	{
		if (fMax <= 0)
			return Acceptable;
		qsizetype excess = input.toUtf8().size() - fMax;
		if (excess <= 0)
			return Acceptable;
		int end = std::clamp(pos, 0, int(input.size()));
		int start = end;
		while (excess > 0 && start > 0)
			excess -= TakeCharacterBefore(input, &start);
		input.remove(start, end - start);
		pos = start;
		// Nothing before the cursor was left to cut (a limit set under a longer text): the end
		// goes.
		int tail = int(input.size());
		while (excess > 0 && tail > 0)
			excess -= TakeCharacterBefore(input, &tail);
		input.truncate(tail);
		pos = std::min(pos, tail);
		return Acceptable;
	}

private:
	// Moves *at back over one character (a surrogate pair counts as one); its UTF-8 length.
	static qsizetype TakeCharacterBefore(const QString& text, int* at)
	{
		int step =
		    *at >= 2 && text[*at - 1].isLowSurrogate() && text[*at - 2].isHighSurrogate() ? 2 : 1;
		*at -= step;
		return text.mid(*at, step).toUtf8().size();
	}

	int32 fMax;
};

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

QString from_utf8(const BString& text)
{
	return QString::fromUtf8(text.String(), text.Length());
}

// Labels are shown as they are: an ampersand is not a mnemonic.
QString plain_label(const BString& label)
{
	QString text = from_utf8(label);
	text.replace(QLatin1Char('&'), QStringLiteral("&&"));
	return text;
}

QRect to_qrect(BRect frame)
{
	const int left = int(std::lround(frame.left));
	const int top = int(std::lround(frame.top));
	const int width = std::max(0, int(std::lround(frame.right)) - left + 1);
	const int height = std::max(0, int(std::lround(frame.bottom)) - top + 1);
	return QRect(left, top, width, height);
}

// How far one edge moves when its parent grows by delta, by the edge's resizing rule.
float edge_shift(uint32 rule, float delta)
{
	switch (rule) {
	case B_EDGE_FOLLOWS_END:
		return delta;
	case B_EDGE_FOLLOWS_CENTER:
		return delta / 2;
	default:
		return 0;
	}
}

// The character offset in text of a UTF-8 byte offset.
int char_offset(const QString& text, int32 byteOffset)
{
	if (byteOffset <= 0)
		return 0;
	const QByteArray bytes = text.toUtf8();
	if (byteOffset >= bytes.size())
		return int(text.size());
	return int(QString::fromUtf8(bytes.left(byteOffset)).size());
}

int32 byte_offset(const QString& text, int charOffset)
{
	return int32(text.left(charOffset).toUtf8().size());
}

QLineEdit* line_edit_of(QWidget* widget)
{
	if (auto* edit = qobject_cast<QLineEdit*>(widget))
		return edit;
	return widget != nullptr ? widget->findChild<QLineEdit*>() : nullptr;
}

// Sorted rows as [first, first + count) ranges; ranges as the same normal form.
std::vector<std::pair<int32, int32>> to_ranges(const std::vector<int32>& rows)
{
	std::vector<std::pair<int32, int32>> ranges;
	for (int32 row : rows) {
		if (!ranges.empty() && ranges.back().first + ranges.back().second == row)
			ranges.back().second++;
		else
			ranges.emplace_back(row, 1);
	}
	return ranges;
}

std::vector<std::pair<int32, int32>> to_ranges(const std::vector<std::pair<int32, int32>>& ranges)
{
	std::vector<int32> rows;
	for (const auto& [first, count] : ranges) {
		for (int32 row = first; row < first + count; row++)
			rows.push_back(row);
	}
	std::sort(rows.begin(), rows.end());
	rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
	return to_ranges(rows);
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

} // namespace

ServerWindow::ServerWindow(const display_op::WindowCreate& create,
                           std::function<void()> beforeMenus)
    : QWidget(nullptr), fId(create.window), fTarget(create.target),
      fBeforeMenus(std::move(beforeMenus)), fIsAlert(create.isAlert)
{
	MainThread::AssertCurrent("ServerWindow");
	setAttribute(Qt::WA_DeleteOnClose, false);
	if (create.isFilePanel) {
		fFilePanel = new FilePanelDialog(create.panel, from_utf8(create.title));
		connect(fFilePanel, &QDialog::finished, this,
		        [this](int result) { PostFilePanelDone(result == QDialog::Accepted); });
		return;
	}
	// A window that cannot be resized keeps the size its frame gives it; the window manager
	// then offers no handles, and an alert no maximize or minimize button either.
	fFixedSize = (create.flags & B_NOT_RESIZABLE) != 0;
	if (fIsAlert) {
		setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
		               Qt::WindowCloseButtonHint);
	}
	setAcceptDrops(true);
	setWindowTitle(from_utf8(create.title));
	SetSizeLimits(create.minWidth, create.maxWidth, create.minHeight, create.maxHeight);
	SetWindowFrame(create.frame);
	if (fIsAlert) {
		QStyle::StandardPixmap kind = QStyle::SP_MessageBoxInformation;
		if (create.alertType == B_WARNING_ALERT)
			kind = QStyle::SP_MessageBoxWarning;
		else if (create.alertType == B_STOP_ALERT)
			kind = QStyle::SP_MessageBoxCritical;
		if (create.alertType != B_EMPTY_ALERT) {
			auto* icon = new QLabel(this);
			icon->setObjectName(QStringLiteral("AlertIcon"));
			icon->setPixmap(style()->standardIcon(kind).pixmap(32, 32));
			icon->setGeometry(10, 10, 32, 32);
			icon->lower();
		}
	}
}

ServerWindow::~ServerWindow()
{
	delete fFilePanel;
}

QWidget* ServerWindow::PanelWidget() const
{
	return fFilePanel;
}

void ServerWindow::Post(BMessage* message)
{
	(void)fTarget.SendMessage(message);
}

// #pragma mark - applying operations

void ServerWindow::FlushRows()
{
	if (!fPendingRows)
		return;
	PendingRows pending = std::move(*fPendingRows);
	fPendingRows.reset();
	if (OutlineView* list = ListOf(pending.view)) {
		list->BeginBatch();
		list->InsertRows(pending.index, std::move(pending.rows));
	}
}

void ServerWindow::FinishDrain()
{
	FlushRows();
	for (const auto& [id, entry] : fViews) {
		if (auto* list = dynamic_cast<OutlineView*>(entry.widget.data()))
			list->EndBatch();
	}
}

void ServerWindow::InsertRows(display_op::RowsInsert& insert)
{
	if (fPendingRows && fPendingRows->view == insert.view) {
		PendingRows& pending = *fPendingRows;
		const int32 end = pending.index + int32(pending.rows.size());
		// Rows inserted inside or at either end of the pending block land in it; the rest
		// of the list does not move in between.
		if (insert.index >= pending.index && insert.index <= end) {
			const auto at = pending.rows.begin() + (insert.index - pending.index);
			pending.rows.insert(at, std::make_move_iterator(insert.rows.begin()),
			                    std::make_move_iterator(insert.rows.end()));
			return;
		}
	}
	FlushRows();
	fPendingRows = PendingRows{insert.view, insert.index, std::move(insert.rows)};
}

void ServerWindow::Apply(DisplayOp& op)
{
	MainThread::AssertCurrent("ServerWindow::Apply");
	if (auto* insert = std::get_if<display_op::RowsInsert>(&op)) {
		InsertRows(*insert);
		return;
	}
	if (auto* change = std::get_if<display_op::RowChange>(&op)) {
		if (fPendingRows && fPendingRows->view == change->view &&
		    change->index >= fPendingRows->index &&
		    change->index < fPendingRows->index + int32(fPendingRows->rows.size())) {
			fPendingRows->rows[size_t(change->index - fPendingRows->index)] = change->row;
			return;
		}
	}
	FlushRows();

	fApplying++;
	std::visit(
	    [this](auto& o) {
		    using T = std::decay_t<decltype(o)>;
		    namespace op = display_op;
		    if constexpr (std::is_same_v<T, op::WindowCreate>) {
			    ApplyWindowCreate(o);
		    } else if constexpr (std::is_same_v<T, op::WindowShow>) {
			    if (fFilePanel != nullptr) {
				    fFilePanel->show();
				    fFilePanel->raise();
			    } else {
				    show();
				    raise();
			    }
		    } else if constexpr (std::is_same_v<T, op::WindowHide>) {
			    if (fFilePanel != nullptr)
				    fFilePanel->hide();
			    else
				    hide();
		    } else if constexpr (std::is_same_v<T, op::WindowTitle>) {
			    if (fFilePanel != nullptr)
				    fFilePanel->setWindowTitle(from_utf8(o.title));
			    else
				    setWindowTitle(from_utf8(o.title));
		    } else if constexpr (std::is_same_v<T, op::WindowFrame>) {
			    SetWindowFrame(o.frame);
		    } else if constexpr (std::is_same_v<T, op::WindowSizeLimits>) {
			    SetSizeLimits(o.minWidth, o.maxWidth, o.minHeight, o.maxHeight);
		    } else if constexpr (std::is_same_v<T, op::WindowActivate>) {
			    raise();
			    activateWindow();
		    } else if constexpr (std::is_same_v<T, op::DefaultButton>) {
			    SetDefaultButton(o.view);
		    } else if constexpr (std::is_same_v<T, op::KeyMenuBar>) {
			    fKeyMenuBar = o.view;
		    } else if constexpr (std::is_same_v<T, op::WindowShortcuts>) {
			    fShortcuts = o.keys;
		    } else if constexpr (std::is_same_v<T, op::Focus>) {
			    SetFocusView(o.view);
		    } else if constexpr (std::is_same_v<T, op::ViewCreate>) {
			    CreateView(o.state, o.index);
		    } else if constexpr (std::is_same_v<T, op::ViewRemove>) {
			    RemoveView(o.view);
		    } else if constexpr (std::is_same_v<T, op::ViewFrame>) {
			    SetViewFrame(o.view, o.frame);
		    } else if constexpr (std::is_same_v<T, op::ViewLabel>) {
			    SetLabel(o.view, o.label);
		    } else if constexpr (std::is_same_v<T, op::ViewValue>) {
			    SetValue(o.view, o.value);
		    } else if constexpr (std::is_same_v<T, op::ViewEnabled>) {
			    SetEnabled(o.view, o.enabled);
		    } else if constexpr (std::is_same_v<T, op::ViewBorder>) {
			    SetBorder(o.view, o.border);
		    } else if constexpr (std::is_same_v<T, op::ViewFont>) {
			    SetViewFont(o.view, o.font);
		    } else if constexpr (std::is_same_v<T, op::ViewInvalidate>) {
			    if (QWidget* widget = WidgetOf(o.view))
				    widget->update();
		    } else if constexpr (std::is_same_v<T, op::TextChange>) {
			    SetText(o.view, o.text);
		    } else if constexpr (std::is_same_v<T, op::TextSelection>) {
			    SetTextSelection(o.view, o.start, o.end);
		    } else if constexpr (std::is_same_v<T, op::TextMaxBytes>) {
			    auto it = fViews.find(o.view);
			    if (it != fViews.end()) {
				    it->second.maxBytes = o.maxBytes;
				    if (QLineEdit* edit = line_edit_of(it->second.widget)) {
					    if (auto* validator = edit->findChild<ByteLimitValidator*>())
						    validator->SetLimit(o.maxBytes);
				    }
			    }
		    } else if constexpr (std::is_same_v<T, op::TextStyle>) {
			    SetTextStyle(o.view, o.stylable, o.runs);
		    } else if constexpr (std::is_same_v<T, op::TextEditable>) {
			    QWidget* widget = WidgetOf(o.view);
			    if (QLineEdit* edit = line_edit_of(widget))
				    edit->setReadOnly(!o.editable);
			    else if (auto* text = qobject_cast<QTextEdit*>(widget))
				    text->setReadOnly(!o.editable);
		    } else if constexpr (std::is_same_v<T, op::MenuCreate>) {
			    CreateMenu(o);
		    } else if constexpr (std::is_same_v<T, op::MenuItemCreate>) {
			    CreateMenuItem(o.state);
		    } else if constexpr (std::is_same_v<T, op::MenuItemChange>) {
			    ChangeMenuItem(o.state);
		    } else if constexpr (std::is_same_v<T, op::MenuItemRemove>) {
			    RemoveMenuItem(o.item);
		    } else if constexpr (std::is_same_v<T, op::MenuChange>) {
			    ChangeMenu(o);
		    } else if constexpr (std::is_same_v<T, op::RowsRemove>) {
			    if (OutlineView* list = ListOf(o.view)) {
				    list->BeginBatch();
				    list->RemoveRows(o.index, o.count);
			    }
		    } else if constexpr (std::is_same_v<T, op::RowChange>) {
			    if (OutlineView* list = ListOf(o.view)) {
				    list->BeginBatch();
				    list->ChangeRow(o.index, o.row);
			    }
		    } else if constexpr (std::is_same_v<T, op::ListSelection>) {
			    SetListSelection(o.view, o.ranges);
		    } else if constexpr (std::is_same_v<T, op::ViewAccessibility>) {
			    SetAccessibility(o.view, o.name, o.description);
		    } else if constexpr (std::is_same_v<T, op::ViewAnnounce>) {
			    if (auto* status = dynamic_cast<StatusLabel*>(WidgetOf(o.view)))
				    status->Announce(from_utf8(o.text));
		    }
		    // WindowClose is handled by the display, which deletes this window; operations
		    // this display does not know are left alone.
	    },
	    op);
	fApplying--;
}

void ServerWindow::ApplyWindowCreate(const display_op::WindowCreate& create)
{
	// A second snapshot of the same window: take its settings, keep the widgets.
	fTarget = create.target;
	setWindowTitle(from_utf8(create.title));
	SetSizeLimits(create.minWidth, create.maxWidth, create.minHeight, create.maxHeight);
	SetWindowFrame(create.frame);
}

void ServerWindow::SetWindowFrame(BRect frame)
{
	fFrame = frame;
	if (fFilePanel != nullptr)
		return;
	const QRect wanted = to_qrect(frame);
	if (geometry() == wanted)
		return;
	fApplying++;
	if (fFixedSize)
		setFixedSize(wanted.size());
	setGeometry(wanted);
	fApplying--;
}

void ServerWindow::SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight)
{
	if (fFilePanel != nullptr || fFixedSize)
		return;
	auto pixels = [](float size) {
		if (size >= float(QWIDGETSIZE_MAX - 1))
			return QWIDGETSIZE_MAX;
		return std::clamp(int(std::lround(size)) + 1, 0, QWIDGETSIZE_MAX);
	};
	fApplying++;
	setMinimumSize(pixels(minWidth), pixels(minHeight));
	setMaximumSize(pixels(maxWidth), pixels(maxHeight));
	fApplying--;
}

// #pragma mark - views

void ServerWindow::CreateView(const ViewState& state, int32 index)
{
	if (fViews.count(state.view) != 0)
		RemoveView(state.view);
	QWidget* parent = this;
	if (state.parent != 0) {
		auto it = fViews.find(state.parent);
		if (it == fViews.end() || it->second.widget == nullptr)
			return;
		parent = it->second.widget;
	}

	ViewEntry entry;
	entry.id = state.view;
	entry.parent = state.parent;
	entry.kind = state.kind;
	entry.frame = state.frame;
	entry.resizingMode = state.resizingMode;
	entry.scrollTarget = state.scrollTarget;
	entry.maxBytes = state.maxBytes;
	entry.border = state.border;

	QWidget* widget = nullptr;
	switch (state.kind) {
	case ViewKind::Button: {
		auto* button = new QPushButton(plain_label(state.label), parent);
		button->setAutoDefault(false);
		widget = button;
		break;
	}
	case ViewKind::CheckBox: {
		auto* box = new QCheckBox(plain_label(state.label), parent);
		box->setChecked(state.value != 0);
		widget = box;
		break;
	}
	case ViewKind::TextControl: {
		auto* edit = new QLineEdit(parent);
		edit->setValidator(new ByteLimitValidator(state.maxBytes, edit));
		edit->setText(from_utf8(state.text));
		edit->setReadOnly(!state.editable);
		edit->setPlaceholderText(from_utf8(state.placeholder));
		widget = edit;
		if (state.label.Length() > 0) {
			// A labelled field: the label on the left, the field taking the rest. The label
			// names the field for assistive technologies.
			auto* box = new QWidget(parent);
			auto* label = new QLabel(from_utf8(state.label), box);
			label->setBuddy(edit);
			edit->setParent(box);
			label->setObjectName(QStringLiteral("Label"));
			widget = box;
		}
		break;
	}
	case ViewKind::TextView: {
		auto* text = new QTextEdit(parent);
		text->setAcceptRichText(false);
		text->setReadOnly(!state.editable);
		text->setPlainText(from_utf8(state.text));
		if (!state.editable) {
			// Read-only texts (an alert's message) read as part of the window.
			text->setFrameShape(QFrame::NoFrame);
			text->viewport()->setAutoFillBackground(false);
			text->setAutoFillBackground(false);
			text->setTextInteractionFlags(Qt::TextSelectableByMouse);
		}
		widget = text;
		break;
	}
	case ViewKind::StringView: {
		auto* status = new StatusLabel(parent);
		status->setText(from_utf8(state.label));
		if (state.text.Length() > 0)
			status->Announce(from_utf8(state.text));
		widget = status;
		break;
	}
	case ViewKind::MenuBar: {
		auto* bar = new QMenuBar(parent);
		bar->setNativeMenuBar(false);
		widget = bar;
		break;
	}
	case ViewKind::ListView:
	case ViewKind::OutlineListView: {
		auto* list =
		    new OutlineView(state.kind == ViewKind::OutlineListView, state.listType, parent);
		widget = list;
		break;
	}
	case ViewKind::Box: {
		if (state.label.Length() > 0) {
			widget = new QGroupBox(from_utf8(state.label), parent);
			break;
		}
		auto* frame = new QFrame(parent);
		frame->setFrameShape(state.border == B_NO_BORDER ? QFrame::NoFrame : QFrame::StyledPanel);
		frame->setFrameShadow(state.border == B_FANCY_BORDER ? QFrame::Raised : QFrame::Plain);
		widget = frame;
		break;
	}
	case ViewKind::ScrollView: {
		// The border is drawn by the list inside, which fills the scroll view.
		auto* frame = new QFrame(parent);
		frame->setFrameShape(QFrame::NoFrame);
		widget = frame;
		break;
	}
	case ViewKind::View:
	default:
		widget = new QWidget(parent);
		break;
	}
	widget->setObjectName(from_utf8(state.name));
	if (state.kind != ViewKind::ListView && state.kind != ViewKind::OutlineListView &&
	    state.kind != ViewKind::MenuBar)
		widget->setFont(FontMapper::ToQFont(state.font));
	widget->setEnabled(state.enabled);
	entry.widget = widget;

	// Keep the kit's order of siblings: a view attached before another is raised below it.
	std::vector<display_id>& siblings =
	    state.parent != 0 ? fViews[state.parent].children : fTopViews;
	const size_t at = std::clamp<size_t>(size_t(std::max(index, 0)), 0, siblings.size());
	siblings.insert(siblings.begin() + at, state.view);

	auto [it, inserted] = fViews.emplace(state.view, std::move(entry));
	(void)inserted;
	PlaceWidget(it->second);
	ConnectInput(it->second);
	if (state.accessibleName.Length() > 0 || state.accessibleDescription.Length() > 0)
		SetAccessibility(state.view, state.accessibleName, state.accessibleDescription);
	if (state.kind == ViewKind::TextView && state.stylable)
		SetTextStyle(state.view, true, state.runs);
	if (state.selectionStart != state.selectionEnd)
		SetTextSelection(state.view, state.selectionStart, state.selectionEnd);
	widget->show();
}

void ServerWindow::ConnectInput(ViewEntry& entry)
{
	const display_id id = entry.id;
	QWidget* widget = entry.widget;
	switch (entry.kind) {
	case ViewKind::Button:
	case ViewKind::CheckBox:
		// Both are QAbstractButtons; a click the server made itself is not the user's.
		connect(static_cast<QAbstractButton*>(widget), &QAbstractButton::clicked, this, [this, id] {
			if (fApplying != 0)
				return;
			BMessage click(B_DISPLAY_CLICK);
			click.AddInt32("view", int32(id));
			Post(&click);
		});
		break;
	case ViewKind::TextControl: {
		QLineEdit* edit = line_edit_of(widget);
		connect(edit, &QLineEdit::textEdited, this, [this, id, edit](const QString& text) {
			auto it = fViews.find(id);
			if (it == fViews.end())
				return;
			it->second.postedTexts.push_back(text);
			if (it->second.postedTexts.size() > kMaxPostedTexts)
				it->second.postedTexts.pop_front();
			BMessage typed(B_DISPLAY_TEXT);
			typed.AddInt32("view", int32(id));
			typed.AddString("text", text.toUtf8().constData());
			const int32 cursor = byte_offset(text, edit->cursorPosition());
			typed.AddInt32("selection_start", cursor);
			typed.AddInt32("selection_end", cursor);
			Post(&typed);
		});
		break;
	}
	case ViewKind::TextView: {
		auto* text = static_cast<QTextEdit*>(widget);
		connect(text, &QTextEdit::textChanged, this, [this, id, text] {
			if (fApplying != 0 || text->isReadOnly())
				return;
			const QString plain = text->toPlainText();
			auto it = fViews.find(id);
			if (it == fViews.end())
				return;
			it->second.postedTexts.push_back(plain);
			if (it->second.postedTexts.size() > kMaxPostedTexts)
				it->second.postedTexts.pop_front();
			BMessage typed(B_DISPLAY_TEXT);
			typed.AddInt32("view", int32(id));
			typed.AddString("text", plain.toUtf8().constData());
			Post(&typed);
		});
		break;
	}
	case ViewKind::ListView:
	case ViewKind::OutlineListView: {
		auto* list = static_cast<OutlineView*>(widget);
		list->onSelection = [this, id](const std::vector<int32>& rows) {
			auto it = fViews.find(id);
			if (it != fViews.end()) {
				it->second.postedSelections.push_back(to_ranges(rows));
				if (it->second.postedSelections.size() > kMaxPostedTexts)
					it->second.postedSelections.pop_front();
			}
			BMessage selection(B_DISPLAY_LIST_SELECTION);
			selection.AddInt32("view", int32(id));
			for (int32 row : rows)
				selection.AddInt32("index", row);
			Post(&selection);
		};
		list->onInvoke = [this, id](int32 row) {
			BMessage invoke(B_DISPLAY_LIST_INVOKE);
			invoke.AddInt32("view", int32(id));
			invoke.AddInt32("index", row);
			Post(&invoke);
		};
		list->onExpand = [this, id](int32 row, bool expanded) {
			BMessage expand(B_DISPLAY_LIST_EXPAND);
			expand.AddInt32("view", int32(id));
			expand.AddInt32("index", row);
			expand.AddBool("expanded", expanded);
			Post(&expand);
		};
		break;
	}
	default:
		break;
	}
}

void ServerWindow::PlaceWidget(ViewEntry& entry)
{
	if (entry.widget == nullptr)
		return;
	QRect rect = to_qrect(entry.frame);
	// A scroll view's target fills it: the list brings its own scroll bars.
	auto parent = fViews.find(entry.parent);
	if (parent != fViews.end() && parent->second.kind == ViewKind::ScrollView &&
	    parent->second.scrollTarget == entry.id && parent->second.widget != nullptr) {
		rect = parent->second.widget->contentsRect();
		if (auto* list = dynamic_cast<QFrame*>(entry.widget.data()))
			list->setFrameShape(parent->second.border == B_NO_BORDER ? QFrame::NoFrame
			                                                         : QFrame::StyledPanel);
	}
	entry.widget->setGeometry(rect);
	if (entry.kind == ViewKind::TextControl && entry.widget->findChild<QLabel*>() != nullptr) {
		auto* label = entry.widget->findChild<QLabel*>();
		QLineEdit* edit = line_edit_of(entry.widget);
		const int labelWidth = label->sizeHint().width() + 6;
		label->setGeometry(0, 0, labelWidth, rect.height());
		edit->setGeometry(labelWidth, 0, std::max(0, rect.width() - labelWidth), rect.height());
	}
	if (entry.kind == ViewKind::ScrollView) {
		for (display_id child : entry.children) {
			auto it = fViews.find(child);
			if (it != fViews.end() && child == entry.scrollTarget)
				PlaceWidget(it->second);
		}
	}
}

void ServerWindow::SetViewFrame(display_id view, BRect frame)
{
	auto it = fViews.find(view);
	if (it == fViews.end())
		return;
	it->second.frame = frame;
	PlaceWidget(it->second);
}

void ServerWindow::FollowResize(ViewEntry& entry, float dw, float dh)
{
	uint32 mode = entry.resizingMode;
	if (mode == B_FOLLOW_NONE)
		mode = B_FOLLOW_LEFT | B_FOLLOW_TOP;
	BRect frame = entry.frame;
	frame.left += edge_shift(mode & 0xf, dw);
	frame.right += edge_shift((mode >> 4) & 0xf, dw);
	frame.top += edge_shift((mode >> 8) & 0xf, dh);
	frame.bottom += edge_shift((mode >> 12) & 0xf, dh);
	const float childDw = frame.Width() - entry.frame.Width();
	const float childDh = frame.Height() - entry.frame.Height();
	entry.frame = frame;
	PlaceWidget(entry);
	if (childDw == 0 && childDh == 0)
		return;
	for (display_id child : entry.children) {
		auto it = fViews.find(child);
		if (it != fViews.end())
			FollowResize(it->second, childDw, childDh);
	}
}

void ServerWindow::RemoveView(display_id view)
{
	auto it = fViews.find(view);
	if (it == fViews.end())
		return;
	if (fPendingRows && fPendingRows->view == view)
		fPendingRows.reset();
	QWidget* widget = it->second.widget;
	const display_id parent = it->second.parent;
	auto parentEntry = fViews.find(parent);
	std::vector<display_id>* siblings = &fTopViews;
	if (parent != 0)
		siblings = parentEntry != fViews.end() ? &parentEntry->second.children : nullptr;
	if (siblings != nullptr)
		siblings->erase(std::remove(siblings->begin(), siblings->end(), view), siblings->end());
	ForgetView(view);
	delete widget;
}

void ServerWindow::ForgetView(display_id view)
{
	auto it = fViews.find(view);
	if (it == fViews.end())
		return;
	const std::vector<display_id> children = it->second.children;
	fViews.erase(it);
	for (display_id child : children)
		ForgetView(child);
	// Menus and items of a menu bar that has gone.
	for (auto menu = fMenus.begin(); menu != fMenus.end();) {
		if (menu->second.owner == view)
			menu = fMenus.erase(menu);
		else
			++menu;
	}
	if (fFocus == view)
		fFocus = 0;
}

void ServerWindow::SetLabel(display_id view, const BString& label)
{
	QWidget* widget = WidgetOf(view);
	if (auto* button = qobject_cast<QAbstractButton*>(widget))
		button->setText(plain_label(label));
	else if (auto* group = qobject_cast<QGroupBox*>(widget))
		group->setTitle(from_utf8(label));
	else if (auto* status = dynamic_cast<StatusLabel*>(widget))
		status->setText(from_utf8(label));
	else if (widget != nullptr) {
		if (auto* text = widget->findChild<QLabel*>(QStringLiteral("Label")))
			text->setText(from_utf8(label));
	}
}

void ServerWindow::SetAccessibility(display_id view, const BString& name,
                                    const BString& description)
{
	QWidget* widget = WidgetOf(view);
	if (widget == nullptr)
		return;
	// A field's name belongs to the line edit that takes the focus, not to the box around it.
	if (QLineEdit* edit = line_edit_of(widget))
		widget = edit;
	// Empty leaves the toolkit's own (a status label keeps its fixed one).
	if (name.Length() > 0)
		widget->setAccessibleName(from_utf8(name));
	widget->setAccessibleDescription(from_utf8(description));
}

void ServerWindow::SetBorder(display_id view, border_style border)
{
	auto it = fViews.find(view);
	if (it == fViews.end())
		return;
	it->second.border = border;
	// A scroll view's border is its list's.
	if (it->second.kind == ViewKind::ScrollView) {
		auto target = fViews.find(it->second.scrollTarget);
		if (target != fViews.end())
			PlaceWidget(target->second);
		return;
	}
	auto* frame = dynamic_cast<QFrame*>(it->second.widget.data());
	if (frame == nullptr || dynamic_cast<QGroupBox*>(frame) != nullptr)
		return;
	frame->setFrameShape(border == B_NO_BORDER ? QFrame::NoFrame : QFrame::StyledPanel);
	frame->setFrameShadow(border == B_FANCY_BORDER ? QFrame::Raised : QFrame::Plain);
}

void ServerWindow::SetValue(display_id view, int32 value)
{
	if (auto* box = qobject_cast<QCheckBox*>(WidgetOf(view)))
		box->setChecked(value != 0);
}

void ServerWindow::SetEnabled(display_id view, bool enabled)
{
	if (QWidget* widget = WidgetOf(view))
		widget->setEnabled(enabled);
}

void ServerWindow::SetViewFont(display_id view, const BFont& font)
{
	auto it = fViews.find(view);
	if (it == fViews.end() || it->second.widget == nullptr)
		return;
	// Lists keep their row font; menu bars follow the desktop.
	if (it->second.kind == ViewKind::ListView || it->second.kind == ViewKind::OutlineListView ||
	    it->second.kind == ViewKind::MenuBar)
		return;
	it->second.widget->setFont(FontMapper::ToQFont(font));
}

void ServerWindow::SetText(display_id view, const BString& text)
{
	auto it = fViews.find(view);
	if (it == fViews.end())
		return;
	ViewEntry& entry = it->second;
	const QString value = from_utf8(text);
	// The window hands back what the user typed; applying that late would undo newer typing.
	auto echo = std::find(entry.postedTexts.begin(), entry.postedTexts.end(), value);
	if (echo != entry.postedTexts.end()) {
		entry.postedTexts.erase(entry.postedTexts.begin(), echo + 1);
		return;
	}
	entry.postedTexts.clear();
	if (QLineEdit* edit = line_edit_of(entry.widget)) {
		if (edit->text() != value)
			edit->setText(value);
	} else if (auto* textEdit = qobject_cast<QTextEdit*>(entry.widget.data())) {
		if (textEdit->toPlainText() != value)
			textEdit->setPlainText(value);
	}
}

void ServerWindow::SetTextSelection(display_id view, int32 start, int32 end)
{
	QWidget* widget = WidgetOf(view);
	if (QLineEdit* edit = line_edit_of(widget)) {
		const QString text = edit->text();
		const int from = char_offset(text, std::min(start, end));
		const int to = char_offset(text, std::max(start, end));
		if (from == to)
			edit->setCursorPosition(from);
		else
			edit->setSelection(from, to - from);
	} else if (auto* textEdit = qobject_cast<QTextEdit*>(widget)) {
		const QString text = textEdit->toPlainText();
		QTextCursor cursor(textEdit->document());
		cursor.setPosition(char_offset(text, start));
		cursor.setPosition(char_offset(text, end), QTextCursor::KeepAnchor);
		textEdit->setTextCursor(cursor);
	}
}

void ServerWindow::SetTextStyle(display_id view, bool stylable, const std::vector<TextRun>& runs)
{
	if (auto* textEdit = qobject_cast<QTextEdit*>(WidgetOf(view)))
		TextLayout::ApplyRuns(textEdit->document(), stylable, runs);
}

void ServerWindow::SetListSelection(display_id view,
                                    const std::vector<std::pair<int32, int32>>& ranges)
{
	auto it = fViews.find(view);
	OutlineView* list = ListOf(view);
	if (it == fViews.end() || list == nullptr)
		return;
	// As with texts: the selection the user made comes back from the window.
	Selection wanted = to_ranges(ranges);
	auto& posted = it->second.postedSelections;
	auto echo = std::find(posted.begin(), posted.end(), wanted);
	if (echo != posted.end()) {
		posted.erase(posted.begin(), echo + 1);
		return;
	}
	posted.clear();
	list->SetSelection(ranges);
}

void ServerWindow::SetFocusView(display_id view)
{
	fFocus = view;
	QWidget* widget = WidgetOf(view);
	if (widget == nullptr)
		return;
	if (QLineEdit* edit = line_edit_of(widget))
		widget = edit;
	widget->setFocus(Qt::OtherFocusReason);
}

void ServerWindow::SetDefaultButton(display_id view)
{
	if (auto* old = qobject_cast<QPushButton*>(WidgetOf(fDefaultButton)))
		old->setDefault(false);
	fDefaultButton = view;
	if (auto* button = qobject_cast<QPushButton*>(WidgetOf(view)))
		button->setDefault(true);
}

QWidget* ServerWindow::WidgetOf(display_id view) const
{
	auto it = fViews.find(view);
	return it != fViews.end() ? it->second.widget.data() : nullptr;
}

int64 ServerWindow::CountListRows() const
{
	int64 rows = 0;
	for (const auto& [id, entry] : fViews) {
		if (entry.kind == ViewKind::ListView || entry.kind == ViewKind::OutlineListView) {
			if (OutlineView* list = ListOf(id))
				rows += list->Model()->CountRows();
		}
	}
	return rows;
}

OutlineView* ServerWindow::ListOf(display_id view) const
{
	return dynamic_cast<OutlineView*>(WidgetOf(view));
}

display_id ServerWindow::ViewOfWidget(const QWidget* widget) const
{
	for (; widget != nullptr && widget != this; widget = widget->parentWidget()) {
		for (const auto& [id, entry] : fViews) {
			if (entry.widget == widget)
				return id;
		}
	}
	return 0;
}

// #pragma mark - menus

QMenu* ServerWindow::OwnerMenu(display_id owner) const
{
	auto it = fMenus.find(owner);
	return it != fMenus.end() ? it->second.menu.data() : nullptr;
}

QMenuBar* ServerWindow::OwnerBar(display_id owner) const
{
	return qobject_cast<QMenuBar*>(WidgetOf(owner));
}

QMenu* ServerWindow::MenuOf(display_id menu) const
{
	return OwnerMenu(menu);
}

QAction* ServerWindow::ActionOf(display_id item) const
{
	auto it = fItems.find(item);
	return it != fItems.end() ? it->second.action.data() : nullptr;
}

QMenuBar* ServerWindow::KeyMenuBar() const
{
	return OwnerBar(fKeyMenuBar);
}

void ServerWindow::CreateMenu(const display_op::MenuCreate& create)
{
	QWidget* owner = OwnerBar(create.owner);
	if (owner == nullptr)
		owner = OwnerMenu(create.owner);
	if (owner == nullptr)
		return;
	auto* menu = new QMenu(plain_label(create.label), owner);
	menu->menuAction()->setProperty(kLabelProperty, from_utf8(create.label));
	const QList<QAction*> actions = owner->actions();
	QAction* before =
	    create.index >= 0 && create.index < actions.size() ? actions[create.index] : nullptr;
	owner->insertAction(before, menu->menuAction());
	menu->menuAction()->setEnabled(create.enabled);
	RefreshMnemonics(owner);
	fMenus[create.menu] = MenuEntry{create.owner, menu, create.enabled, create.radioMode};
	if (OwnerBar(create.owner) != nullptr) {
		connect(menu, &QMenu::aboutToShow, this, [this] { MenuAboutToShow(); });
		connect(menu, &QMenu::aboutToHide, this, [this] { MenuAboutToHide(); });
	}
}

void ServerWindow::UpdateActionText(ItemEntry& entry)
{
	QAction* action = entry.action;
	if (action == nullptr)
		return;
	const MenuItemState& state = entry.state;
	action->setSeparator(state.separator);
	QString keys;
	if (state.shortcut != 0) {
		// Shown in the menu's shortcut column; the keys themselves are taken by FilterKey so
		// that they work whatever has the focus.
		keys = QStringLiteral("\tCtrl+");
		if (state.modifiers & B_SHIFT_KEY)
			keys += QStringLiteral("Shift+");
		if (state.modifiers & B_OPTION_KEY)
			keys += QStringLiteral("Alt+");
		keys += QChar::fromLatin1(state.shortcut);
	}
	const QString label = from_utf8(state.label);
	const bool relabelled = action->property(kLabelProperty).toString() != label ||
	                        action->property(kKeysProperty).toString() != keys;
	action->setProperty(kLabelProperty, label);
	action->setProperty(kKeysProperty, keys);
	if (action->text().isEmpty())
		action->setText(plain_label(state.label) + keys);
	action->setEnabled(state.enabled);
	action->setCheckable(state.marked);
	action->setChecked(state.marked);
	if (relabelled)
		RefreshMnemonics(qobject_cast<QWidget*>(action->parent()));
}

void ServerWindow::RefreshMnemonics(QWidget* owner)
{
	if (owner == nullptr)
		return;
	std::vector<QAction*> entries;
	std::vector<QString> labels;
	for (QAction* action : owner->actions()) {
		const QVariant label = action->property(kLabelProperty);
		if (action->isSeparator() || !label.isValid())
			continue;
		entries.push_back(action);
		labels.push_back(label.toString());
	}
	const std::vector<int> chosen = Mnemonics::Choose(labels);
	for (size_t i = 0; i < entries.size(); i++) {
		const QString text =
		    Mnemonics::Mark(labels[i], chosen[i]) + entries[i]->property(kKeysProperty).toString();
		if (entries[i]->text() != text)
			entries[i]->setText(text);
	}
}

void ServerWindow::CreateMenuItem(const MenuItemState& state)
{
	QWidget* owner = OwnerMenu(state.menu);
	if (owner == nullptr)
		owner = OwnerBar(state.menu);
	if (owner == nullptr)
		return;
	if (fItems.count(state.item) != 0)
		RemoveMenuItem(state.item);
	auto* action = new QAction(owner);
	const QList<QAction*> actions = owner->actions();
	QAction* before =
	    state.index >= 0 && state.index < actions.size() ? actions[state.index] : nullptr;
	owner->insertAction(before, action);
	ItemEntry& entry = fItems[state.item];
	entry.state = state;
	entry.action = action;
	UpdateActionText(entry);
	const display_id id = state.item;
	connect(action, &QAction::triggered, this, [this, id] {
		auto it = fItems.find(id);
		if (it == fItems.end())
			return;
		// The window marks its items itself; show the mark it holds until it says otherwise.
		UpdateActionText(it->second);
		if (fApplying != 0)
			return;
		BMessage chosen(B_DISPLAY_MENU_ITEM);
		chosen.AddInt32("item", int32(id));
		Post(&chosen);
	});
}

void ServerWindow::ChangeMenuItem(const MenuItemState& state)
{
	auto it = fItems.find(state.item);
	if (it == fItems.end()) {
		CreateMenuItem(state);
		return;
	}
	it->second.state = state;
	UpdateActionText(it->second);
}

void ServerWindow::RemoveMenuItem(display_id item)
{
	QPointer<QWidget> owner;
	auto it = fItems.find(item);
	if (it != fItems.end()) {
		if (it->second.action != nullptr)
			owner = qobject_cast<QWidget*>(it->second.action->parent());
		delete it->second.action.data();
		fItems.erase(it);
	} else if (auto menu = fMenus.find(item); menu != fMenus.end()) {
		if (menu->second.menu != nullptr)
			owner = menu->second.menu->parentWidget();
		delete menu->second.menu.data();
		fMenus.erase(menu);
	}
	RefreshMnemonics(owner);
}

void ServerWindow::ChangeMenu(const display_op::MenuChange& change)
{
	auto it = fMenus.find(change.menu);
	if (it == fMenus.end() || it->second.menu == nullptr)
		return;
	it->second.enabled = change.enabled;
	it->second.radioMode = change.radioMode;
	QAction* action = it->second.menu->menuAction();
	action->setEnabled(change.enabled);
	const QString label = from_utf8(change.label);
	if (action->property(kLabelProperty).toString() != label) {
		action->setProperty(kLabelProperty, label);
		RefreshMnemonics(it->second.menu->parentWidget());
	}
}

bool ServerWindow::IsItemUsable(const ItemEntry& entry) const
{
	if (!entry.state.enabled || entry.state.separator)
		return false;
	// Every menu on the way up to the bar must be enabled, and the bar itself.
	display_id menu = entry.state.menu;
	for (int depth = 0; depth < 32; depth++) {
		auto it = fMenus.find(menu);
		if (it == fMenus.end()) {
			QWidget* bar = WidgetOf(menu);
			return bar != nullptr && bar->isEnabled() && menu == fKeyMenuBar;
		}
		if (!it->second.enabled)
			return false;
		menu = it->second.owner;
	}
	return false;
}

void ServerWindow::MenuAboutToShow()
{
	if (fMenusOpen)
		return;
	fMenusOpen = true;
	// The window fills its menus in MenusBeginning (the History menu): ask it, and wait a
	// short while for its update so that the menu opens with its items.
	BMessage beginning(B_DISPLAY_MENUS_BEGINNING);
	BMessage reply;
	constexpr bigtime_t kMenuWait = 300000;
	(void)fTarget.SendMessage(&beginning, &reply, kMenuWait, kMenuWait);
	if (fBeforeMenus)
		fBeforeMenus();
}

void ServerWindow::MenuAboutToHide()
{
	// Moving from one menu of the bar to the next hides one and shows the other; the bar is
	// closed only when, a moment later, none is open.
	QTimer::singleShot(0, this, [this] {
		if (!fMenusOpen)
			return;
		for (const auto& [id, entry] : fMenus) {
			if (entry.owner == fKeyMenuBar && entry.menu != nullptr && entry.menu->isVisible())
				return;
		}
		fMenusOpen = false;
		BMessage ended(B_DISPLAY_MENUS_ENDED);
		Post(&ended);
	});
}

// #pragma mark - input

namespace {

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

} // namespace

bool ServerWindow::FilterKey(QObject* receiver, QKeyEvent* event)
{
	// A focused text field edits its own text with these keys, even where a menu item has the
	// same key (Ctrl+A selects the field's text, not the list's rows).
	if (IsTextWidget(receiver) && is_editing_key(event))
		return false;
	if (FilterWindowShortcut(event) || FilterMenuShortcut(event))
		return true;
	const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
	const int key = event->key();
	if (event->type() != QEvent::KeyPress)
		return false;
	if (key == Qt::Key_F10 && modifiers == Qt::NoModifier)
		return OpenMenuBar();
	if ((key == Qt::Key_Return || key == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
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
	return false;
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
		BMessage shortcut(B_DISPLAY_SHORTCUT);
		shortcut.AddInt32("key", int32(key));
		shortcut.AddInt32("modifiers", int32(modifiers));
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
			BMessage shortcut(B_DISPLAY_SHORTCUT);
			shortcut.AddInt32("key", int32(letter));
			shortcut.AddInt32("modifiers", int32(kitModifiers));
			Post(&shortcut);
		}
		event->accept();
		return true;
	}
	return false;
}

bool ServerWindow::OpenMenuBar()
{
	// F10 opens the first menu that can open; the arrow keys go on from there.
	QMenuBar* bar = KeyMenuBar();
	if (bar == nullptr || !bar->isEnabled() || !bar->isVisible())
		return false;
	for (QAction* action : bar->actions()) {
		if (action->isVisible() && action->isEnabled() && !action->isSeparator() &&
		    action->menu() != nullptr) {
			bar->setActiveAction(action);
			return true;
		}
	}
	return false;
}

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
	for (const QString& path : paths) {
		entry_ref ref;
		if (get_ref_for_path(path.toUtf8().constData(), &ref) == B_OK)
			dropped.AddRef("refs", &ref);
	}
	Post(&dropped);
	return true;
}

void ServerWindow::PostFilePanelDone(bool accepted)
{
	BMessage done(B_DISPLAY_PANEL_DONE);
	if (accepted) {
		for (const QString& path : fFilePanel->ChosenPaths()) {
			entry_ref ref;
			if (get_ref_for_path(path.toUtf8().constData(), &ref) == B_OK)
				done.AddRef("refs", &ref);
		}
	}
	entry_ref directory;
	const QString shown = fFilePanel->directory().absolutePath();
	if (get_ref_for_path(shown.toUtf8().constData(), &directory) == B_OK)
		done.AddRef("directory", &directory);
	Post(&done);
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
