// Making views: the widget of each kind of view, where it sits and how it follows its parent's
// resizing, and the operations that change a view's label, value, border, font and text.

#include "platform/server/ServerWindow.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>

#include "platform/server/ByteLimitValidator.h"
#include "platform/server/FontMapper.h"
#include "platform/server/KitConversions.h"
#include "platform/server/OutlineView.h"
#include "platform/server/StatusLabel.h"
#include "platform/server/TextLayout.h"

namespace {

// How far one edge moves when its parent grows by delta, by the edge's resizing rule.
float edge_shift(uint32 rule, float delta)
{
	// With a parent that grows by 10, an edge that follows the end moves 10, a centred one moves 5
	// and any other stays where it is. The two edges of a view are shifted separately, so a view
	// stretches when its edges have different rules.
	switch (rule) {
	case B_EDGE_FOLLOWS_END:
		return delta;
	case B_EDGE_FOLLOWS_CENTER:
		return delta / 2;
	default:
		return 0;
	}
}

// Every style but B_NO_BORDER gets the styled panel; the fancy one differs only by its raised
// shadow.
void set_frame_border(QFrame* frame, border_style border)
{
	frame->setFrameShape(border == B_NO_BORDER ? QFrame::NoFrame : QFrame::StyledPanel);
	frame->setFrameShadow(border == B_FANCY_BORDER ? QFrame::Raised : QFrame::Plain);
}

// Lists keep their row font; menu bars follow the desktop.
bool takes_view_font(ViewKind kind)
{
	// Asked both when a view is made and when its font changes later, so that the two agree on
	// which kinds ignore the kit's font.
	return kind != ViewKind::ListView && kind != ViewKind::OutlineListView &&
	       kind != ViewKind::MenuBar;
}

// A push button that shows when it has the keyboard focus. The desktop's style marks a default
// button the same whether it has the focus or not, so Tab reaching it, and Space then pressing
// it, would go unseen: it gets the style's focus frame on top.
class FocusButton : public QPushButton {
public:
	FocusButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

protected:
	void paintEvent(QPaintEvent* event) override
	{
		// The button is painted first; the focus frame drawn below would otherwise be covered by
		// it.
		QPushButton::paintEvent(event);
		if (!hasFocus())
			return;
		QStyleOptionButton button;
		initStyleOption(&button);
		QStyleOptionFocusRect focus;
		// initFrom fills in the state and also the whole widget's rectangle, so the flags and the
		// narrower focus rectangle have to be set after it.
		focus.initFrom(this);
		// Some styles draw the focus frame only when State_KeyboardFocusChange is set, so it is
		// set here however the focus arrived.
		focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_HasFocus;
		focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &button, this);
		focus.backgroundColor = palette().color(QPalette::Button);
		QStylePainter painter(this);
		painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
	}
};

QWidget* make_button(const ViewState& state, QWidget* parent)
{
	auto* button = new FocusButton(plain_label(state.label), parent);
	// Enter is posted to the window as B_DISPLAY_ENTER by FilterEnter; an auto-default button
	// could claim the key for itself in a dialog.
	button->setAutoDefault(false);
	return button;
}

QWidget* make_check_box(const ViewState& state, QWidget* parent)
{
	auto* box = new QCheckBox(plain_label(state.label), parent);
	box->setChecked(state.value != 0);
	return box;
}

QWidget* make_text_control(const ViewState& state, QWidget* parent)
{
	auto* edit = new QLineEdit(parent);
	// The edit owns the validator, which therefore goes away with it and can be found again as its
	// child when the byte limit changes.
	edit->setValidator(new ByteLimitValidator(state.maxBytes, edit));
	edit->setText(from_utf8(state.text));
	edit->setReadOnly(!state.editable);
	edit->setPlaceholderText(from_utf8(state.placeholder));
	// The view's widget is the line edit itself when there is no label and a box around it when
	// there is one. Code that needs the field goes through LineEditOf, which handles both.
	if (state.label.Length() == 0)
		return edit;
	// A labelled field: the label on the left, the field taking the rest. The label names the
	// field for assistive technologies.
	auto* box = new QWidget(parent);
	auto* label = new QLabel(from_utf8(state.label), box);
	label->setBuddy(edit);
	edit->setParent(box);
	// ViewLabel looks the caption up by this name. The box cannot carry it, as it gets the view's
	// own name in ViewCreate.
	label->setObjectName(QStringLiteral("Label"));
	return box;
}

QWidget* make_text_view(const ViewState& state, QWidget* parent)
{
	auto* text = new QTextEdit(parent);
	// Pasted text loses its formatting, so styling comes from the runs given to SetTextStyle and
	// not from the clipboard.
	text->setAcceptRichText(false);
	text->setReadOnly(!state.editable);
	text->setPlainText(from_utf8(state.text));
	if (!state.editable) {
		// Read-only texts (an alert's message) read as part of the window.
		text->setFrameShape(QFrame::NoFrame);
		// The viewport and the edit each fill their own background, so both have to be turned off
		// for the window to show through.
		text->viewport()->setAutoFillBackground(false);
		text->setAutoFillBackground(false);
		text->setTextInteractionFlags(Qt::TextSelectableByMouse);
	}
	return text;
}

QWidget* make_string_view(const ViewState& state, QWidget* parent)
{
	auto* status = new StatusLabel(parent);
	status->setText(from_utf8(state.label));
	// A string view shows its label; its text, if any, is passed on as an announcement.
	if (state.text.Length() > 0)
		status->Announce(from_utf8(state.text));
	return status;
}

QWidget* make_menu_bar(QWidget* parent)
{
	auto* bar = new QMenuBar(parent);
	// The bar stays a visible widget inside the window. A native bar would hide the widget, and
	// OpenMenuBar gives up on a bar that is not visible.
	bar->setNativeMenuBar(false);
	return bar;
}

QWidget* make_box(const ViewState& state, QWidget* parent)
{
	// The label at creation decides the widget: a group box draws its own frame and ignores the
	// border style, while a plain frame follows it.
	if (state.label.Length() > 0)
		return new QGroupBox(from_utf8(state.label), parent);
	auto* frame = new QFrame(parent);
	set_frame_border(frame, state.border);
	return frame;
}

QWidget* make_scroll_view(QWidget* parent)
{
	// The border is drawn by the list inside, which fills the scroll view.
	auto* frame = new QFrame(parent);
	frame->setFrameShape(QFrame::NoFrame);
	return frame;
}

} // namespace

// Makes the bare widget only; ViewCreate then names it, sets its font and places it. ConnectInput
// casts by kind without checking, so buttons and check boxes must stay QAbstractButtons, text
// views QTextEdits and both list kinds OutlineViews.
QWidget* ServerWindow::MakeWidget(const ViewState& state, QWidget* parent)
{
	switch (state.kind) {
	case ViewKind::Button:
		return make_button(state, parent);
	case ViewKind::CheckBox:
		return make_check_box(state, parent);
	case ViewKind::TextControl:
		return make_text_control(state, parent);
	case ViewKind::TextView:
		return make_text_view(state, parent);
	case ViewKind::StringView:
		return make_string_view(state, parent);
	case ViewKind::MenuBar:
		return make_menu_bar(parent);
	case ViewKind::ListView:
	case ViewKind::OutlineListView: {
		auto* list =
		    new OutlineView(state.kind == ViewKind::OutlineListView, state.listType, parent);
		// A list has no caption, so its label serves as the text for when it is empty.
		list->SetEmptyText(from_utf8(state.label));
		return list;
	}
	case ViewKind::Box:
		return make_box(state, parent);
	case ViewKind::ScrollView:
		return make_scroll_view(parent);
	case ViewKind::View:
	default:
		return new QWidget(parent);
	}
}

// Returns the widget itself if it is a line edit, else the first one found among its descendants,
// or null. A QTextEdit yields null, which is how the text operations tell fields from text views.
QLineEdit* ServerWindow::LineEditOf(QWidget* widget)
{
	if (auto* edit = qobject_cast<QLineEdit*>(widget))
		return edit;
	return widget != nullptr ? widget->findChild<QLineEdit*>() : nullptr;
}

QWidget* ServerWindow::WidgetOf(display_id view) const
{
	auto it = fViews.find(view);
	return it != fViews.end() ? it->second.widget.data() : nullptr;
}

// Climbs from the widget towards the window until an ancestor belongs to a view. The focus inside
// a labelled field is on the inner line edit, for instance, and is reported as the view of the box
// around it. Returns 0 for null, for the window itself and for widgets of no view.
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

void ServerWindow::Apply(const display_op::ViewCreate& create)
{
	const ViewState& state = create.state;
	// An id that is already in use is replaced, and the old view goes with all its children.
	if (fViews.count(state.view) != 0)
		RemoveView(state.view);
	QWidget* parent = this;
	// Parent 0 means the window itself. A view whose parent is unknown is dropped before anything
	// is recorded.
	if (state.parent != 0) {
		auto it = fViews.find(state.parent);
		if (it == fViews.end() || it->second.widget == nullptr)
			return;
		parent = it->second.widget;
	}
	QWidget* widget = MakeWidget(state, parent);
	widget->setObjectName(from_utf8(state.name));
	if (takes_view_font(state.kind))
		widget->setFont(FontMapper::ToQFont(state.font));
	widget->setEnabled(state.enabled);

	ViewEntry entry = EntryOf(state, widget);
	AddSibling(state.parent, state.view, create.index);
	// The entry has to be in fViews before the steps below, because ApplyInitialState finds the
	// widget through it.
	ViewEntry& added = fViews.emplace(state.view, std::move(entry)).first->second;
	PlaceWidget(added);
	// Connected only after MakeWidget has set the first text and check mark, so that these are not
	// posted as the user's input.
	ConnectInput(added);
	ApplyInitialState(state);
	// Qt does not show a child that is added to an already visible parent, so each view is shown
	// explicitly.
	widget->show();
}

ServerWindow::ViewEntry ServerWindow::EntryOf(const ViewState& state, QWidget* widget)
{
	ViewEntry entry;
	entry.id = state.view;
	entry.parent = state.parent;
	entry.kind = state.kind;
	entry.widget = widget;
	// The frame is kept in the kit's float coordinates, not read back from the widget, so half
	// pixels from centred edges are not lost from one resize to the next.
	entry.frame = state.frame;
	entry.resizingMode = state.resizingMode;
	entry.scrollTarget = state.scrollTarget;
	entry.maxBytes = state.maxBytes;
	entry.border = state.border;
	return entry;
}

// A non-zero parent must already have an entry, since the lookup with [] would create an empty
// one; ViewCreate checks this first.
void ServerWindow::AddSibling(display_id parent, display_id view, int32 index)
{
	// Keep the kit's order of siblings: a view attached before another is raised below it.
	std::vector<display_id>& siblings = parent != 0 ? fViews[parent].children : fTopViews;
	// Out-of-range positions are pulled in: among three siblings, -1 becomes 0 and 7 becomes 3,
	// which appends.
	const size_t at = std::clamp<size_t>(size_t(std::max(index, 0)), 0, siblings.size());
	siblings.insert(siblings.begin() + at, view);
}

void ServerWindow::ApplyInitialState(const ViewState& state)
{
	if (state.accessibleName.Length() > 0 || state.accessibleDescription.Length() > 0)
		SetAccessibility(state.view, state.accessibleName, state.accessibleDescription);
	if (state.toolTip.Length() > 0)
		Apply(display_op::ViewToolTip{state.view, state.toolTip});
	if (state.kind == ViewKind::TextView && state.stylable)
		SetTextStyle(state.view, true, state.runs);
	// An empty selection is not applied, so the cursor stays where the widget put it, even if both
	// offsets are, say, 4.
	if (state.selectionStart != state.selectionEnd)
		SetTextSelection(state.view, state.selectionStart, state.selectionEnd);
}

void ServerWindow::Apply(const display_op::ViewRemove& remove)
{
	RemoveView(remove.view);
}

void ServerWindow::RemoveView(display_id view)
{
	auto it = fViews.find(view);
	if (it == fViews.end())
		return;
	// Rows still waiting for this list must go too, or FlushRows would insert them into a new list
	// made under the same id.
	if (fPendingRows && fPendingRows->view == view)
		fPendingRows.reset();
	// Taken out now, because ForgetView erases the entry that holds it.
	QWidget* widget = it->second.widget;
	const display_id parent = it->second.parent;
	auto parentEntry = fViews.find(parent);
	std::vector<display_id>* siblings = &fTopViews;
	// If the parent's entry is missing there is no list of siblings to leave, and the pointer
	// stays null.
	if (parent != 0)
		siblings = parentEntry != fViews.end() ? &parentEntry->second.children : nullptr;
	if (siblings != nullptr)
		siblings->erase(std::remove(siblings->begin(), siblings->end(), view), siblings->end());
	ForgetView(view);
	// Qt deletes the child widgets along with their parent, so ForgetView only has to clear the
	// records of the subtree.
	delete widget;
}

void ServerWindow::ForgetView(display_id view)
{
	auto it = fViews.find(view);
	if (it == fViews.end())
		return;
	// A copy, because erasing the entry destroys its own list of children before the loop gets to
	// them.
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
	// With a stale id here, FocusChanged would take a new view with the same id for the one
	// already focused and post nothing.
	if (fFocus == view)
		fFocus = 0;
}

// #pragma mark - frames

void ServerWindow::PlaceWidget(ViewEntry& entry)
{
	if (entry.widget == nullptr)
		return;
	QRect rect = to_qrect(entry.frame);
	// A scroll view's target fills it: the list brings its own scroll bars.
	auto parent = fViews.find(entry.parent);
	if (parent != fViews.end() && parent->second.kind == ViewKind::ScrollView &&
	    parent->second.scrollTarget == entry.id && parent->second.widget != nullptr) {
		// The target's own frame is ignored here in favour of the space inside the scroll view,
		// and the border style comes from the scroll view's entry.
		rect = parent->second.widget->contentsRect();
		if (auto* list = dynamic_cast<QFrame*>(entry.widget.data()))
			list->setFrameShape(parent->second.border == B_NO_BORDER ? QFrame::NoFrame
			                                                         : QFrame::StyledPanel);
	}
	entry.widget->setGeometry(rect);
	if (entry.kind == ViewKind::TextControl)
		PlaceLabelledField(entry, rect);
	if (entry.kind == ViewKind::ScrollView) {
		// The target's rectangle depends on the scroll view's size, so it is placed again after
		// the scroll view. ViewFrame relies on this, as it does not visit the children itself.
		for (display_id child : entry.children) {
			auto it = fViews.find(child);
			if (it != fViews.end() && child == entry.scrollTarget)
				PlaceWidget(it->second);
		}
	}
}

void ServerWindow::PlaceLabelledField(ViewEntry& entry, QRect rect)
{
	auto* label = entry.widget->findChild<QLabel*>();
	// Without a label the view's widget is the line edit itself, and PlaceWidget has already given
	// it its geometry.
	if (label == nullptr)
		return;
	QLineEdit* edit = LineEditOf(entry.widget);
	// A label 54 wide takes 60 with the gap; in a box 200 wide the field then starts at 60 and is
	// 140 wide. In a box narrower than the label the field's width stops at 0.
	const int labelWidth = label->sizeHint().width() + 6;
	label->setGeometry(0, 0, labelWidth, rect.height());
	edit->setGeometry(labelWidth, 0, std::max(0, rect.width() - labelWidth), rect.height());
}

void ServerWindow::FollowResize(ViewEntry& entry, float dw, float dh)
{
	uint32 mode = entry.resizingMode;
	// Without a rule the view keeps its place and size, just as one tied to the left and top.
	if (mode == B_FOLLOW_NONE)
		mode = B_FOLLOW_LEFT | B_FOLLOW_TOP;
	BRect frame = entry.frame;
	// The mode packs four rules of four bits each, from the lowest: left, right, top, bottom. When
	// the parent grows by 20, a view from 10 to 90 with a fixed left edge and a right edge that
	// follows the end becomes 10 to 110; if both edges follow the end it becomes 30 to 110 and
	// keeps its width.
	frame.left += edge_shift(mode & 0xf, dw);
	frame.right += edge_shift((mode >> 4) & 0xf, dw);
	frame.top += edge_shift((mode >> 8) & 0xf, dh);
	frame.bottom += edge_shift((mode >> 12) & 0xf, dh);
	const float childDw = frame.Width() - entry.frame.Width();
	const float childDh = frame.Height() - entry.frame.Height();
	// Stored before placing, because PlaceWidget reads the frame from the entry.
	entry.frame = frame;
	PlaceWidget(entry);
	// Children's frames are relative to this view, so a view that only moved leaves them
	// unchanged.
	if (childDw == 0 && childDh == 0)
		return;
	for (display_id child : entry.children) {
		auto it = fViews.find(child);
		if (it != fViews.end())
			FollowResize(it->second, childDw, childDh);
	}
}

void ServerWindow::Apply(const display_op::ViewFrame& frame)
{
	auto it = fViews.find(frame.view);
	if (it == fViews.end())
		return;
	// The new frame is not passed down through FollowResize; of the children, only a scroll view's
	// target is laid out again, by PlaceWidget.
	it->second.frame = frame.frame;
	PlaceWidget(it->second);
}

// #pragma mark - view operations

void ServerWindow::Apply(const display_op::ViewLabel& label)
{
	QWidget* widget = WidgetOf(label.view);
	if (auto* button = qobject_cast<QAbstractButton*>(widget))
		button->setText(plain_label(label.label));
	else if (auto* group = qobject_cast<QGroupBox*>(widget))
		group->setTitle(from_utf8(label.label));
	else if (auto* status = dynamic_cast<StatusLabel*>(widget))
		status->setText(from_utf8(label.label));
	else if (auto* list = dynamic_cast<OutlineView*>(widget))
		list->SetEmptyText(from_utf8(label.label));
	else if (widget != nullptr) {
		// What remains is a labelled field, whose caption is found by the name make_text_control
		// gave it. A field made without a label has no such child, and the change has no effect.
		if (auto* text = widget->findChild<QLabel*>(QStringLiteral("Label")))
			text->setText(from_utf8(label.label));
	}
}

void ServerWindow::Apply(const display_op::ViewValue& value)
{
	// setChecked does not emit clicked, the signal ConnectClicks listens to, so a value set here
	// is not sent back as a click.
	if (auto* box = qobject_cast<QCheckBox*>(WidgetOf(value.view)))
		box->setChecked(value.value != 0);
}

void ServerWindow::Apply(const display_op::ViewEnabled& enabled)
{
	if (QWidget* widget = WidgetOf(enabled.view))
		widget->setEnabled(enabled.enabled);
}

void ServerWindow::Apply(const display_op::ViewBorder& border)
{
	auto it = fViews.find(border.view);
	if (it == fViews.end())
		return;
	// Recorded first, because PlaceWidget takes the list's frame shape from the scroll view's
	// entry. If the target does not exist yet, it picks the border up when it is created.
	it->second.border = border.border;
	// A scroll view's border is its list's.
	if (it->second.kind == ViewKind::ScrollView) {
		auto target = fViews.find(it->second.scrollTarget);
		if (target != fViews.end())
			PlaceWidget(target->second);
		return;
	}
	// Text views are QFrames as well as unlabelled boxes, so both take the border; widgets of
	// other classes ignore it.
	auto* frame = dynamic_cast<QFrame*>(it->second.widget.data());
	if (frame == nullptr || dynamic_cast<QGroupBox*>(frame) != nullptr)
		return;
	set_frame_border(frame, border.border);
}

void ServerWindow::Apply(const display_op::ViewFont& font)
{
	auto it = fViews.find(font.view);
	if (it == fViews.end() || it->second.widget == nullptr)
		return;
	if (takes_view_font(it->second.kind))
		it->second.widget->setFont(FontMapper::ToQFont(font.font));
}

void ServerWindow::Apply(const display_op::ViewInvalidate& invalidate)
{
	// update only schedules a repaint, so several invalidations in a row can end in a single one.
	if (QWidget* widget = WidgetOf(invalidate.view))
		widget->update();
}

void ServerWindow::Apply(const display_op::ViewToolTip& toolTip)
{
	if (QWidget* widget = WidgetOf(toolTip.view))
		widget->setToolTip(from_utf8(toolTip.text));
}

void ServerWindow::Apply(const display_op::ViewAccessibility& accessibility)
{
	SetAccessibility(accessibility.view, accessibility.name, accessibility.description);
}

void ServerWindow::SetAccessibility(display_id view, const BString& name,
                                    const BString& description)
{
	QWidget* widget = WidgetOf(view);
	if (widget == nullptr)
		return;
	// A field's name belongs to the line edit that takes the focus, not to the box around it.
	if (QLineEdit* edit = LineEditOf(widget))
		widget = edit;
	// Empty leaves the toolkit's own (a status label keeps its fixed one).
	if (name.Length() > 0)
		widget->setAccessibleName(from_utf8(name));
	// Unlike the name, the description is set even when empty, which is how an old one is cleared.
	widget->setAccessibleDescription(from_utf8(description));
}

void ServerWindow::Apply(const display_op::ViewAnnounce& announce)
{
	if (auto* status = dynamic_cast<StatusLabel*>(WidgetOf(announce.view)))
		status->Announce(from_utf8(announce.text));
}

// #pragma mark - text operations

void ServerWindow::Apply(const display_op::TextChange& change)
{
	auto it = fViews.find(change.view);
	if (it == fViews.end())
		return;
	ViewEntry& entry = it->second;
	const QString value = from_utf8(change.text);
	// The window hands back what the user typed; applying that late would undo newer typing.
	auto echo = std::find(entry.postedTexts.begin(), entry.postedTexts.end(), value);
	if (echo != entry.postedTexts.end()) {
		// Everything up to the match goes, since older texts are out of date once a newer one has
		// come back. With "a", "ab" and "abc" posted, a returning "ab" leaves only "abc" to wait
		// for.
		entry.postedTexts.erase(entry.postedTexts.begin(), echo + 1);
		return;
	}
	// This text is the window's own and replaces what was typed, so the remembered texts must not
	// swallow a later change that happens to equal one of them.
	entry.postedTexts.clear();
	if (QLineEdit* edit = LineEditOf(entry.widget)) {
		// Setting an equal text would still move the cursor to the end and clear the undo history.
		if (edit->text() != value)
			edit->setText(value);
	} else if (auto* textEdit = qobject_cast<QTextEdit*>(entry.widget.data())) {
		if (textEdit->toPlainText() != value)
			textEdit->setPlainText(value);
	}
}

void ServerWindow::Apply(const display_op::TextSelection& selection)
{
	SetTextSelection(selection.view, selection.start, selection.end);
}

void ServerWindow::SetTextSelection(display_id view, int32 start, int32 end)
{
	QWidget* widget = WidgetOf(view);
	if (QLineEdit* edit = LineEditOf(widget)) {
		const QString text = edit->text();
		// The offsets count UTF-8 bytes while Qt counts UTF-16 units: in "éa" the second letter is
		// at byte 2 but at position 1. They may come in either order, so 7 and 3 select the same
		// range as 3 and 7.
		const int from = char_offset(text, std::min(start, end));
		const int to = char_offset(text, std::max(start, end));
		if (from == to)
			edit->setCursorPosition(from);
		else
			edit->setSelection(from, to - from);
	} else if (auto* textEdit = qobject_cast<QTextEdit*>(widget)) {
		const QString text = textEdit->toPlainText();
		QTextCursor cursor(textEdit->document());
		// Here the order is kept: start becomes the anchor and end the moving side of the
		// selection.
		cursor.setPosition(char_offset(text, start));
		cursor.setPosition(char_offset(text, end), QTextCursor::KeepAnchor);
		// The cursor is a separate object on the document; the view's own selection changes only
		// when it is handed back.
		textEdit->setTextCursor(cursor);
	}
}

void ServerWindow::Apply(const display_op::TextMaxBytes& limit)
{
	auto it = fViews.find(limit.view);
	if (it == fViews.end())
		return;
	it->second.maxBytes = limit.maxBytes;
	// Only line edits carry a validator; for other views the limit is just recorded in the entry.
	if (QLineEdit* edit = LineEditOf(it->second.widget)) {
		if (auto* validator = edit->findChild<ByteLimitValidator*>())
			validator->SetLimit(limit.maxBytes);
	}
}

void ServerWindow::Apply(const display_op::TextStyle& style)
{
	SetTextStyle(style.view, style.stylable, style.runs);
}

void ServerWindow::SetTextStyle(display_id view, bool stylable, const std::vector<TextRun>& runs)
{
	// Only text views can be styled; for a line edit or an unknown id nothing happens.
	if (auto* textEdit = qobject_cast<QTextEdit*>(WidgetOf(view)))
		TextLayout::ApplyRuns(textEdit->document(), stylable, runs);
}

void ServerWindow::Apply(const display_op::TextEditable& editable)
{
	// Only the read-only state changes, not the frameless look a read-only text view gets when
	// made. ConnectTextEdit checks that state at each change, so input needs no reconnecting.
	QWidget* widget = WidgetOf(editable.view);
	if (QLineEdit* edit = LineEditOf(widget))
		edit->setReadOnly(!editable.editable);
	else if (auto* text = qobject_cast<QTextEdit*>(widget))
		text->setReadOnly(!editable.editable);
}
