/*
 * Keeps a window's frame, title, child views, shortcuts and focus, and turns changes to them into
 * operations for the display. Changes go through RecordOp, which gathers them in fPending, and
 * Flush hands the batch to the display connection. Nothing is recorded until a flush finds the
 * window shown and a display attached; that flush describes the whole window. In the other
 * direction, DispatchMessage takes what the user did as messages, finds the view or menu item by
 * its id and applies the change. The lock must be held once the window's thread runs; before that
 * the creating thread may work freely.
 */
#include "platform/interface/Window.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cmath>
#include <cstring>

#include "platform/interface/Button.h"
#include "platform/interface/CheckBox.h"
#include "platform/interface/ListView.h"
#include "platform/interface/MenuBar.h"
#include "platform/interface/OutlineListView.h"
#include "platform/interface/TextControl.h"
#include "platform/interface/TextView.h"
#include "platform/interface/View.h"

namespace {

// Marks a frame notification that the window posted to itself after the program moved or
// resized it, as opposed to one that reports what the user did.
constexpr const char* kSelfField = "_self";

// Gives 0 when the field is missing. FindView and FindMenuItem answer 0 with nullptr, so a message
// without an id ends up being ignored by the Apply methods.
display_id id_field(const BMessage* message, const char* name)
{
	int32 value = 0;
	if (message->FindInt32(name, &value) != B_OK)
		return 0;
	return display_id(value);
}

// Merges an operation into the last one when both change the same thing, so that a burst of
// changes (a million rows, a drag of the window's corner) costs one operation.
bool merge_op(DisplayOp& last, DisplayOp& op)
{
	using namespace display_op;
	// Only the last operation is ever a candidate, so the order between different kinds of change
	// is kept. Two frames of one view in a row become one, but frame, title, frame stays three
	// operations.
	if (auto* insert = std::get_if<RowsInsert>(&op)) {
		auto* previous = std::get_if<RowsInsert>(&last);
		return previous != nullptr && merge_rows(previous, insert);
	}
	if (auto* change = std::get_if<RowChange>(&op)) {
		// A row that is still on its way in changes within its block.
		auto* previous = std::get_if<RowsInsert>(&last);
		return previous != nullptr && merge_row_change(previous, change);
	}
	if (auto* frame = std::get_if<ViewFrame>(&op)) {
		auto* previous = std::get_if<ViewFrame>(&last);
		if (previous == nullptr || previous->view != frame->view)
			return false;
		// The older operation keeps its place and takes the newer value, because only the final
		// frame matters to the display.
		previous->frame = frame->frame;
		return true;
	}
	if (auto* frame = std::get_if<WindowFrame>(&op)) {
		auto* previous = std::get_if<WindowFrame>(&last);
		if (previous == nullptr)
			return false;
		previous->frame = frame->frame;
		return true;
	}
	if (auto* text = std::get_if<TextChange>(&op)) {
		auto* previous = std::get_if<TextChange>(&last);
		if (previous == nullptr || previous->view != text->view)
			return false;
		previous->text = std::move(text->text);
		return true;
	}
	if (auto* selection = std::get_if<ListSelection>(&op)) {
		auto* previous = std::get_if<ListSelection>(&last);
		if (previous == nullptr || previous->view != selection->view)
			return false;
		previous->ranges = std::move(selection->ranges);
		return true;
	}
	if (auto* invalidate = std::get_if<ViewInvalidate>(&op)) {
		auto* previous = std::get_if<ViewInvalidate>(&last);
		// A second redraw request for the same view adds nothing, so it counts as merged without
		// any change to the first.
		return previous != nullptr && previous->view == invalidate->view;
	}
	return false;
}

} // namespace

BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags, uint32)
    : BLooper(title), fId(next_display_id()), fTitle(title), fType(type), fFlags(flags),
      fFrame(frame)
{
	SetIsWindowLooper();
}

BWindow::~BWindow()
{
	// The hook holds a bare pointer to this window and must not outlive it. It is cleared only
	// when the window's own thread runs the destructor, since that is the thread that installed
	// it.
	if (fHookInstalled && find_thread(nullptr) == Thread())
		set_blocking_wait_hook(nullptr, nullptr);
	// With these cleared first, ForgetView below finds no focus, default button or menu bar to
	// reset and so records nothing about them for a window that is going away.
	fFocus = nullptr;
	fDefaultButton = nullptr;
	fKeyMenuBar = nullptr;
	// The list is emptied before any child is deleted, so a lookup made while children are being
	// torn down cannot reach a half-deleted view.
	std::vector<BView*> children;
	children.swap(fChildren);
	for (BView* child : children) {
		ForgetView(child);
		child->SetWindow(nullptr);
		child->fParent = nullptr;
		delete child;
	}
}

void BWindow::Show()
{
	(void)ShowAndStart();
}

// Show and Hide nest through fShowLevel: the window is visible at 0 or below. From 1, one call
// brings it to 0 and shows it; a second call gives -1, after which it takes two Hide calls to
// reach 1 and hide it again. Returns -1 when the thread already runs, otherwise what Run gives.
thread_id BWindow::ShowAndStart()
{
	assert(IsLockedByCaller());
	fShowLevel--;
	if (fShowLevel == 0) {
		// The first time, Flush describes the whole window, shown.
		if (fAnnounced)
			RecordOp(display_op::WindowShow{fId});
		// The flush has to come before Run, while this thread may still touch the window.
		Flush();
	}
	if (Thread() >= 0)
		return -1;
	// Nothing of the window may be touched once its thread runs.
	return Run();
}

void BWindow::Hide()
{
	assert(IsLockedByCaller());
	fShowLevel++;
	if (fShowLevel == 1) {
		RecordOp(display_op::WindowHide{fId});
		Flush();
	}
}

// Tells the display of the closing once, then ends the looper. If the lock cannot be had, nothing
// is done.
void BWindow::Quit()
{
	// Another thread must hold the lock for what follows, as for any change of the window.
	if (Thread() >= 0 && !IsLocked() && !Lock())
		return;
	if (!fClosed) {
		// Set before the flush and kept, so that no later Flush announces the window afresh once
		// fAnnounced is false again.
		fClosed = true;
		if (fAnnounced) {
			RecordOp(display_op::WindowClose{fId});
			Flush();
		}
		// From here on RecordOp drops everything, so no operation can follow WindowClose.
		fAnnounced = false;
	}
	BLooper::Quit();
}

void BWindow::Activate(bool active)
{
	assert(IsLockedByCaller());
	if (active)
		RecordOp(display_op::WindowActivate{fId});
}

BRect BWindow::Bounds() const
{
	return BRect(0, 0, fFrame.Width(), fFrame.Height());
}

// Changes the frame at once but reports it later: FrameMoved is called when the posted message is
// dispatched, not from inside this call.
void BWindow::MoveTo(BPoint where)
{
	assert(IsLockedByCaller());
	// A NaN or an infinity would leave a frame that no later move or resize repairs.
	if (!std::isfinite(where.x) || !std::isfinite(where.y) || fFrame.LeftTop() == where)
		return;
	ApplyFrame(fFrame.OffsetToCopy(where.x, where.y), false);
	BMessage moved(B_WINDOW_MOVED);
	(void)moved.AddPoint("where", where);
	(void)moved.AddBool(kSelfField, true);
	(void)PostMessage(&moved); // refused only while the window quits
}

void BWindow::MoveBy(float dx, float dy)
{
	MoveTo(BPoint(fFrame.left + dx, fFrame.top + dy));
}

// Width and height are clamped to the limits first, so asking for 1000 in a window already at its
// maximum of 800 changes nothing and posts no message.
void BWindow::ResizeTo(float width, float height)
{
	assert(IsLockedByCaller());
	if (!std::isfinite(width) || !std::isfinite(height))
		return;
	ClampSize(&width, &height);
	if (width == fFrame.Width() && height == fFrame.Height())
		return;
	BRect frame = fFrame;
	frame.right = frame.left + width;
	frame.bottom = frame.top + height;
	ApplyFrame(frame, false);
	BMessage resized(B_WINDOW_RESIZED);
	(void)resized.AddFloat("width", width);
	(void)resized.AddFloat("height", height);
	(void)resized.AddBool(kSelfField, true);
	(void)PostMessage(&resized); // refused only while the window quits
}

void BWindow::ResizeBy(float dw, float dh)
{
	ResizeTo(fFrame.Width() + dw, fFrame.Height() + dh);
}

void BWindow::SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight)
{
	assert(IsLockedByCaller());
	// std::clamp needs a lower bound no greater than the upper one, so the minimum wins: a minimum
	// of 200 with a maximum of 100 gives 200 for both.
	if (maxWidth < minWidth)
		maxWidth = minWidth;
	if (maxHeight < minHeight)
		maxHeight = minHeight;
	fMinWidth = minWidth;
	fMaxWidth = maxWidth;
	fMinHeight = minHeight;
	fMaxHeight = maxHeight;
	RecordOp(display_op::WindowSizeLimits{fId, fMinWidth, fMaxWidth, fMinHeight, fMaxHeight});
	// The current size obeys the new limits at once.
	ResizeTo(fFrame.Width(), fFrame.Height());
}

void BWindow::GetSizeLimits(float* minWidth, float* maxWidth, float* minHeight,
                            float* maxHeight) const
{
	if (minWidth != nullptr)
		*minWidth = fMinWidth;
	if (maxWidth != nullptr)
		*maxWidth = fMaxWidth;
	if (minHeight != nullptr)
		*minHeight = fMinHeight;
	if (maxHeight != nullptr)
		*maxHeight = fMaxHeight;
}

void BWindow::SetTitle(const char* title)
{
	assert(IsLockedByCaller());
	BString newTitle(title);
	if (newTitle == fTitle)
		return;
	fTitle = newTitle;
	// The looper's name follows the title, as it did at construction.
	SetName(fTitle.String());
	RecordOp(display_op::WindowTitle{fId, fTitle});
}

void BWindow::AddChild(BView* child, BView* before)
{
	assert(IsLockedByCaller());
	// A view that already has a parent or a window is refused, and the caller keeps it. A null
	// child never enters the list, which the search for "before" relies on.
	if (child == nullptr || child->fParent != nullptr || child->fWindow != nullptr)
		return;
	// When "before" is null or not a direct child, the search ends at the end of the list and the
	// child is appended. The index is taken now because the insertion invalidates the iterator.
	auto position = std::find(fChildren.begin(), fChildren.end(), before);
	int32 index = int32(position - fChildren.begin());
	fChildren.insert(position, child);
	if (fAnnounced) {
		std::vector<DisplayOp> ops;
		child->DescribeTree(&ops, index);
		for (DisplayOp& op : ops)
			RecordOp(std::move(op));
	}
	// Comes after the tree has been described, so that anything the child records once attached
	// follows the operations that introduce it to the display.
	child->SetWindow(this);
}

bool BWindow::RemoveChild(BView* child)
{
	assert(IsLockedByCaller());
	auto position = std::find(fChildren.begin(), fChildren.end(), child);
	if (child == nullptr || position == fChildren.end())
		return false;
	RecordOp(display_op::ViewRemove{child->fId});
	// Has to run while the view is still linked into the window, since it drops the focus, the
	// default button, the key menu bar and the flush calls that lie in this subtree.
	ForgetView(child);
	child->SetWindow(nullptr);
	// Searched again because detaching runs view code that may have changed the list and made the
	// earlier iterator invalid. The view is not deleted; it goes back to the caller.
	fChildren.erase(std::find(fChildren.begin(), fChildren.end(), child));
	return true;
}

BView* BWindow::ChildAt(int32 index) const
{
	if (index < 0 || index >= CountChildren())
		return nullptr;
	return fChildren[size_t(index)];
}

BView* BWindow::FindView(const char* name) const
{
	for (BView* child : fChildren) {
		if (BView* found = child->FindView(name))
			return found;
	}
	return nullptr;
}

namespace {

// Searches depth first, starting with the view itself.
BView* find_view_by_id(BView* view, display_id id)
{
	if (view->DisplayId() == id)
		return view;
	for (int32 i = 0; i < view->CountChildren(); i++) {
		if (BView* found = find_view_by_id(view->ChildAt(i), id))
			return found;
	}
	return nullptr;
}

} // namespace

BView* BWindow::FindView(display_id id) const
{
	if (id == 0)
		return nullptr;
	for (BView* child : fChildren) {
		if (BView* found = find_view_by_id(child, id))
			return found;
	}
	return nullptr;
}

namespace {

// Letters match either case; every other key as it is.
uint32 shortcut_key(uint32 key)
{
	// toupper is defined only for values that fit an unsigned char, hence the limit. 'q' (0x71)
	// becomes 'Q' (0x51), so both spellings name one shortcut.
	return key < 0x80 ? uint32(toupper(int(key))) : key;
}

} // namespace

// Takes ownership of the message in every case, so it is deleted even when the shortcut is
// refused.
void BWindow::AddShortcut(uint32 key, uint32 modifiers, BMessage* message)
{
	assert(IsLockedByCaller());
	std::unique_ptr<BMessage> owned(message);
	if (owned == nullptr || key == 0)
		return;
	key = shortcut_key(key);
	for (Shortcut& shortcut : fShortcuts) {
		if (shortcut.key == key && shortcut.modifiers == modifiers) {
			// Nothing is recorded here: the display is told only keys and modifiers, and those
			// stay the same when the message is replaced.
			shortcut.message = std::move(owned);
			return;
		}
	}
	fShortcuts.push_back(Shortcut{key, modifiers, std::move(owned)});
	RecordOp(DescribeShortcuts());
}

void BWindow::RemoveShortcut(uint32 key, uint32 modifiers)
{
	assert(IsLockedByCaller());
	key = shortcut_key(key);
	const size_t removed = std::erase_if(fShortcuts, [&](const Shortcut& shortcut) {
		return shortcut.key == key && shortcut.modifiers == modifiers;
	});
	if (removed > 0)
		RecordOp(DescribeShortcuts());
}

bool BWindow::HasShortcut(uint32 key, uint32 modifiers) const
{
	key = shortcut_key(key);
	return std::any_of(fShortcuts.begin(), fShortcuts.end(), [&](const Shortcut& shortcut) {
		return shortcut.key == key && shortcut.modifiers == modifiers;
	});
}

// Lists the complete set each time, so the display can replace what it had instead of following
// single additions and removals.
display_op::WindowShortcuts BWindow::DescribeShortcuts() const
{
	display_op::WindowShortcuts op{fId, {}};
	for (const Shortcut& shortcut : fShortcuts)
		op.keys.emplace_back(shortcut.key, shortcut.modifiers);
	return op;
}

void BWindow::SetKeyMenuBar(BMenuBar* bar)
{
	assert(IsLockedByCaller());
	if (fKeyMenuBar == bar)
		return;
	fKeyMenuBar = bar;
	RecordOp(display_op::KeyMenuBar{fId, bar != nullptr ? bar->DisplayId() : 0});
}

void BWindow::SetDefaultButton(BButton* button)
{
	assert(IsLockedByCaller());
	if (fDefaultButton == button)
		return;
	BButton* previous = fDefaultButton;
	fDefaultButton = button;
	// The flag in the button mirrors fDefaultButton, so the old button loses it before the new one
	// gets it and at most one button is marked.
	if (previous != nullptr)
		previous->fIsDefault = false;
	if (button != nullptr)
		button->fIsDefault = true;
	RecordOp(display_op::DefaultButton{fId, button != nullptr ? button->DisplayId() : 0});
}

void BWindow::UpdateIfNeeded()
{
	assert(IsLockedByCaller());
	Flush();
}

void BWindow::FrameMoved(BPoint)
{
}

void BWindow::FrameResized(float, float)
{
}

void BWindow::MenusBeginning()
{
}

void BWindow::MenusEnded()
{
}

void BWindow::WindowActivated(bool)
{
}

// Frame changes and quit requests are handled here, then input from the display, and what remains
// goes to BLooper.
void BWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (!fHookInstalled && find_thread(nullptr) == Thread()) {
		// From now on, whenever this thread is about to block, the display gets what is
		// pending first.
		set_blocking_wait_hook(BlockingWaitHook, this);
		fHookInstalled = true;
	}
	switch (message->what) {
	case B_WINDOW_MOVED: {
		// A self-posted notification was already applied by MoveTo or ResizeTo, so only the hook
		// is called. Applying it again could undo a newer move made while it waited in the queue.
		if (!message->HasBool(kSelfField)) {
			BPoint where;
			if (message->FindPoint("where", &where) != B_OK)
				return;
			ApplyFrame(fFrame.OffsetToCopy(where.x, where.y), true);
		}
		// Reports the current frame, not the one in the message: after two quick moves both calls
		// give the second position.
		FrameMoved(fFrame.LeftTop());
		return;
	}
	case B_WINDOW_RESIZED: {
		if (!message->HasBool(kSelfField)) {
			float width = 0;
			float height = 0;
			if (message->FindFloat("width", 0, &width) != B_OK ||
			    message->FindFloat("height", 0, &height) != B_OK)
				return;
			BRect frame = fFrame;
			frame.right = frame.left + width;
			frame.bottom = frame.top + height;
			ApplyFrame(frame, true);
		}
		FrameResized(fFrame.Width(), fFrame.Height());
		return;
	}
	case B_QUIT_REQUESTED:
		if (handler == nullptr || handler == this) {
			if (QuitRequested())
				Quit();
			return;
		}
		break;
	default:
		break;
	}
	// Consumed even when the view it names is gone, so display input never reaches the ordinary
	// handlers.
	if (HandleDisplayInput(message))
		return;
	BLooper::DispatchMessage(message, handler);
}

void BWindow::MessageReceived(BMessage* message)
{
	switch (message->what) {
	case B_GET_PROPERTY:
	case B_SET_PROPERTY:
	case B_COUNT_PROPERTIES:
	case B_EXECUTE_PROPERTY:
		if (HandleScripting(message))
			return;
		break;
	default:
		break;
	}
	BLooper::MessageReceived(message);
}

// "View" by name searches the whole tree, by index only the direct children. "MenuBar" means the
// key menu bar or, without one, the first direct child that is a menu bar. When nothing is found
// the error reply is sent here, and nullptr tells the caller that there is no target.
BHandler* BWindow::ResolveSpecifier(BMessage* message, int32 index, BMessage* specifier, int32 what,
                                    const char* property)
{
	if (property == nullptr)
		return BLooper::ResolveSpecifier(message, index, specifier, what, property);
	BView* view = nullptr;
	if (strcmp(property, "View") == 0) {
		if (what == B_NAME_SPECIFIER) {
			const char* name = nullptr;
			if (specifier->FindString("name", &name) == B_OK)
				view = FindView(name);
		} else if (what == B_INDEX_SPECIFIER) {
			int32 childIndex = -1;
			if (specifier->FindInt32("index", &childIndex) == B_OK)
				view = ChildAt(childIndex);
		}
	} else if (strcmp(property, "MenuBar") == 0) {
		view = fKeyMenuBar;
		for (int32 i = 0; view == nullptr && i < CountChildren(); i++)
			view = dynamic_cast<BMenuBar*>(ChildAt(i));
	} else {
		return BLooper::ResolveSpecifier(message, index, specifier, what, property);
	}
	if (view == nullptr) {
		BMessage reply(B_MESSAGE_NOT_UNDERSTOOD);
		(void)reply.AddInt32("error", what == B_INDEX_SPECIFIER ? B_BAD_INDEX : B_NAME_NOT_FOUND);
		(void)message->SendReply(&reply);
		return nullptr;
	}
	(void)message->PopSpecifier();
	return view;
}

// Answers for the window's own "Title" and "Frame". False means that the message carries no
// specifier and no reply was sent; otherwise exactly one reply goes out, errors included.
bool BWindow::HandleScripting(BMessage* message)
{
	int32 index = 0;
	const char* property = nullptr;
	if (!message->HasSpecifiers())
		return false;
	BMessage reply(B_REPLY);
	if (message->GetCurrentSpecifier(&index, nullptr, nullptr, &property) != B_OK)
		property = ""; // neither "Title" nor "Frame": answered as bad syntax below
	status_t error = B_OK;
	bool title = strcmp(property, "Title") == 0;
	bool frame = strcmp(property, "Frame") == 0;
	if (!title && !frame) {
		error = B_BAD_SCRIPT_SYNTAX;
	} else if (message->what == B_GET_PROPERTY) {
		if (title)
			(void)reply.AddString("result", fTitle);
		else
			(void)reply.AddRect("result", fFrame);
	} else if (message->what == B_SET_PROPERTY) {
		const char* newTitle = nullptr;
		BRect newFrame;
		if (title && message->FindString("data", &newTitle) == B_OK) {
			SetTitle(newTitle);
		} else if (frame && message->FindRect("data", &newFrame) == B_OK &&
		           std::isfinite(newFrame.left) && std::isfinite(newFrame.top) &&
		           std::isfinite(newFrame.right) && std::isfinite(newFrame.bottom)) {
			// MoveTo and ResizeTo silently ignore values that are not finite, which is why these
			// are checked above and answered with B_BAD_VALUE. The size limits still apply, so the
			// resulting frame may differ from the requested one.
			MoveTo(newFrame.LeftTop());
			ResizeTo(newFrame.Width(), newFrame.Height());
		} else {
			error = B_BAD_VALUE;
		}
	} else {
		error = B_BAD_SCRIPT_SYNTAX;
	}
	if (error != B_OK)
		reply.what = B_MESSAGE_NOT_UNDERSTOOD;
	(void)reply.AddInt32("error", error);
	(void)message->SendReply(&reply);
	return true;
}

void BWindow::RecordOp(DisplayOp op)
{
	// Dropping the operation loses nothing: the first announcement is built from the state the
	// window has by then.
	if (!fAnnounced)
		return;
	if (fPending == nullptr) {
		fPending = std::make_unique<DisplayUpdate>();
		fPending->window = fId;
	}
	if (!fPending->ops.empty() && merge_op(fPending->ops.back(), op))
		return;
	fPending->ops.push_back(std::move(op));
}

// Before the thread runs there is no lock to hold, and the creating thread counts as the owner.
bool BWindow::IsLockedByCaller() const
{
	if (Thread() < 0)
		return true;
	return IsLocked();
}

void BWindow::DispatchFinished()
{
	Flush();
}

void BWindow::DescribeWindow(display_op::WindowCreate* create) const
{
	create->window = fId;
	create->target = BMessenger(this);
	create->title = fTitle;
	create->frame = fFrame;
	create->type = fType;
	create->flags = fFlags;
	create->minWidth = fMinWidth;
	create->maxWidth = fMaxWidth;
	create->minHeight = fMinHeight;
	create->maxHeight = fMaxHeight;
}

// Works in a fixed order: announce if due, let views add their last operations, then take the
// pending update and send it. With nothing pending the display is not called.
void BWindow::Flush()
{
	// A shown window the display has not heard of yet (none was attached until now) is
	// described whole; until then nothing is recorded at all.
	if (!fAnnounced && !fClosed && fShowLevel <= 0 && display_connection_attached()) {
		AnnounceAll();
		RecordOp(display_op::WindowShow{fId});
	}
	std::vector<BView*> calls;
	// Swapped out first, so a view that asks again from within WillFlush is put on a new list for
	// the next flush and does not disturb this loop.
	calls.swap(fFlushCalls);
	for (BView* view : calls)
		view->WillFlush();
	if (fPending == nullptr)
		return;
	// Taken out of fPending before Apply, so anything recorded from then on starts a new update.
	std::unique_ptr<DisplayUpdate> update = std::move(fPending);
	if (update->ops.empty())
		return;
	std::shared_ptr<DisplayConnection> connection = display_connection();
	if (connection != nullptr)
		connection->Apply(std::move(update));
}

void BWindow::AnnounceAll()
{
	// Must be set first, or RecordOp would drop the operations at the end of this method.
	fAnnounced = true;
	display_op::WindowCreate create;
	DescribeWindow(&create);
	std::vector<DisplayOp> ops;
	ops.push_back(std::move(create));
	for (size_t i = 0; i < fChildren.size(); i++)
		fChildren[i]->DescribeTree(&ops, int32(i));
	if (fKeyMenuBar != nullptr)
		ops.push_back(display_op::KeyMenuBar{fId, fKeyMenuBar->DisplayId()});
	if (!fShortcuts.empty())
		ops.push_back(DescribeShortcuts());
	if (fDefaultButton != nullptr)
		ops.push_back(display_op::DefaultButton{fId, fDefaultButton->DisplayId()});
	// The window and its views come first because the menu bar, default button and focus
	// operations refer to views by id, which the display must know by then.
	if (fFocus != nullptr)
		ops.push_back(display_op::Focus{fId, fFocus->OpTarget()});
	for (DisplayOp& op : ops)
		RecordOp(std::move(op));
}

void BWindow::SetFocus(BView* view)
{
	if (fFocus == view)
		return;
	fFocus = view;
	// OpTarget is used because an embedded view, such as the text view of a text control, is not
	// known to the display by its own id.
	RecordOp(display_op::Focus{fId, view != nullptr ? view->OpTarget() : 0});
}

// Walks up from each remembered view through its parents, so a focus deep inside the removed
// subtree is found too. The fParent links must therefore still be intact when this is called.
void BWindow::ForgetView(BView* view)
{
	// Neither the view nor any below it may be called at the next flush.
	std::erase_if(fFlushCalls, [view](BView* candidate) {
		for (BView* v = candidate; v != nullptr; v = v->fParent) {
			if (v == view)
				return true;
		}
		return false;
	});
	for (BView* v = fFocus; v != nullptr; v = v->fParent) {
		if (v == view) {
			SetFocus(nullptr);
			break;
		}
	}
	for (BView* v = fDefaultButton; v != nullptr; v = v->fParent) {
		if (v == view) {
			SetDefaultButton(nullptr);
			break;
		}
	}
	for (BView* v = fKeyMenuBar; v != nullptr; v = v->fParent) {
		if (v == view) {
			SetKeyMenuBar(nullptr);
			break;
		}
	}
}

// The single place where fFrame changes. Say the user drags the width from 300 to 350 with a
// maximum of 320: the frame gets 320, the display is told because the limit changed its value, and
// the children follow by dw = 20.
void BWindow::ApplyFrame(BRect frame, bool fromDisplay)
{
	float width = frame.Width();
	float height = frame.Height();
	ClampSize(&width, &height);
	bool clamped = width != frame.Width() || height != frame.Height();
	frame.right = frame.left + width;
	frame.bottom = frame.top + height;
	// The differences are taken against the old frame and so must be computed before fFrame is
	// replaced.
	float dw = frame.Width() - fFrame.Width();
	float dh = frame.Height() - fFrame.Height();
	fFrame = frame;
	// The display knows what the user did; it only hears back when the limits changed it.
	if (!fromDisplay || clamped)
		RecordOp(display_op::WindowFrame{fId, fFrame});
	if (dw != 0 || dh != 0) {
		for (BView* child : fChildren)
			child->FollowParentResize(dw, dh);
	}
}

void BWindow::ClampSize(float* width, float* height) const
{
	*width = std::clamp(*width, fMinWidth, fMaxWidth);
	*height = std::clamp(*height, fMinHeight, fMaxHeight);
}

bool BWindow::HandleDisplayInput(BMessage* message)
{
	switch (message->what) {
	case B_DISPLAY_CLICK:
		ApplyClick(message);
		return true;
	case B_DISPLAY_TEXT:
		ApplyTypedText(message);
		return true;
	case B_DISPLAY_LIST_SELECTION:
		ApplyListSelection(message);
		return true;
	case B_DISPLAY_LIST_INVOKE:
		ApplyListInvoke(message);
		return true;
	case B_DISPLAY_LIST_EXPAND:
		ApplyListExpand(message);
		return true;
	case B_DISPLAY_MENU_ITEM:
		ApplyMenuItem(message);
		return true;
	case B_DISPLAY_SHORTCUT:
		ApplyShortcut(message);
		return true;
	case B_DISPLAY_ENTER:
		ApplyEnter();
		return true;
	case B_DISPLAY_FOCUS:
		ApplyFocus(message);
		return true;
	case B_DISPLAY_ACTIVATED:
		ApplyActivation(message);
		return true;
	case B_DISPLAY_MENUS_BEGINNING:
		ApplyMenusBeginning(message);
		return true;
	case B_DISPLAY_MENUS_ENDED:
		MenusEnded();
		return true;
	default:
		return false;
	}
}

void BWindow::ApplyClick(BMessage* message)
{
	auto* control = dynamic_cast<BControl*>(FindView(id_field(message, "view")));
	if (control != nullptr)
		(void)control->Click(); // a disabled control ignores it
}

// The id may name a text view or a text control, whose inner text view then takes the text. Text
// for a disabled control or a view that is not editable is ignored. The selection ends stay -1
// when the message does not give them.
void BWindow::ApplyTypedText(BMessage* message)
{
	BView* view = FindView(id_field(message, "view"));
	BTextView* text = dynamic_cast<BTextView*>(view);
	if (auto* control = dynamic_cast<BTextControl*>(view)) {
		if (!control->IsEnabled())
			return;
		text = control->TextView();
	}
	const char* typed = nullptr;
	if (text == nullptr || !text->IsEditable() || message->FindString("text", &typed) != B_OK)
		return;
	int32 start = -1;
	int32 end = -1;
	(void)message->FindInt32("selection_start", &start);
	(void)message->FindInt32("selection_end", &end);
	text->ApplyTypedText(typed, start, end);
}

void BWindow::ApplyListSelection(BMessage* message)
{
	auto* list = dynamic_cast<BListView*>(FindView(id_field(message, "view")));
	if (list == nullptr)
		return;
	std::vector<int32> indices;
	int32 index = 0;
	for (int32 i = 0; message->FindInt32("index", i, &index) == B_OK; i++)
		indices.push_back(index);
	list->ApplySelection(indices);
}

void BWindow::ApplyListInvoke(BMessage* message)
{
	auto* list = dynamic_cast<BListView*>(FindView(id_field(message, "view")));
	if (list != nullptr)
		(void)list->Invoke();
}

void BWindow::ApplyListExpand(BMessage* message)
{
	auto* list = dynamic_cast<BOutlineListView*>(FindView(id_field(message, "view")));
	int32 index = -1;
	bool expanded = false;
	if (list == nullptr || message->FindInt32("index", &index) != B_OK ||
	    message->FindBool("expanded", &expanded) != B_OK)
		return;
	BListItem* item = list->FullListItemAt(index);
	if (item == nullptr)
		return;
	if (expanded)
		list->Expand(item);
	else
		list->Collapse(item);
}

void BWindow::ApplyMenuItem(BMessage* message)
{
	BMenuItem* item = FindMenuItem(id_field(message, "item"));
	if (item != nullptr && item->IsEnabled())
		(void)item->Invoke();
}

void BWindow::ApplyShortcut(BMessage* message)
{
	int32 key = 0;
	int32 modifiers = 0;
	(void)message->FindInt32("key", &key);
	(void)message->FindInt32("modifiers", &modifiers);
	(void)HandleShortcut(uint32(key), uint32(modifiers));
}

// Both can happen on one key press: after the field's message the default button is still invoked,
// if it is enabled.
void BWindow::ApplyEnter()
{
	// A text field with a message of its own is invoked first; then the default button.
	BTextControl* field = nullptr;
	// ApplyFocus puts the focus on the inner text view, so the text control is found as its
	// parent.
	if (fFocus != nullptr)
		field = dynamic_cast<BTextControl*>(fFocus->Parent());
	if (field != nullptr && field->Message() != nullptr && field->IsEnabled())
		(void)field->Invoke();
	if (fDefaultButton != nullptr && fDefaultButton->IsEnabled())
		(void)fDefaultButton->Invoke();
}

// An unknown or missing id leaves view null, which clears the focus.
void BWindow::ApplyFocus(BMessage* message)
{
	BView* view = FindView(id_field(message, "view"));
	// A text control's typing goes to its text view, as with MakeFocus.
	if (auto* control = dynamic_cast<BTextControl*>(view))
		view = control->TextView();
	// The display already shows the focus there: no need to echo it back.
	fFocus = view;
}

void BWindow::ApplyActivation(BMessage* message)
{
	bool active = false;
	(void)message->FindBool("active", &active);
	WindowActivated(active);
}

void BWindow::ApplyMenusBeginning(BMessage* message)
{
	MenusBeginning();
	// Changes made to the menus in MenusBeginning are sent before the reply, so a display that
	// waits for it has them when it goes on.
	Flush();
	if (message->IsSourceWaiting())
		(void)message->SendReply(B_REPLY);
}

// The window's own shortcuts win over menu items with the same key. Their message is posted as a
// copy, since the original stays for the next press. False means that nobody took the key.
bool BWindow::HandleShortcut(uint32 key, uint32 modifiers)
{
	const uint32 wanted = shortcut_key(key);
	for (const Shortcut& shortcut : fShortcuts) {
		if (shortcut.key == wanted && shortcut.modifiers == modifiers) {
			BMessage copy(*shortcut.message);
			(void)PostMessage(&copy); // refused only while the window quits
			return true;
		}
	}
	// FindShortcut takes a char, so keys outside ASCII cannot be passed on to the menu bar.
	if (fKeyMenuBar == nullptr || key == 0 || key > 0x7f)
		return false;
	BMenuItem* item = fKeyMenuBar->FindShortcut(char(key), modifiers);
	if (item == nullptr)
		return false;
	(void)item->Invoke();
	return true;
}

namespace {

// Asks a menu for the item first, then goes through the child views, so menus nested anywhere in
// the view tree are reached.
BMenuItem* find_menu_item(BView* view, display_id id)
{
	if (auto* menu = dynamic_cast<BMenu*>(view)) {
		if (BMenuItem* item = menu->FindItemById(id))
			return item;
	}
	for (int32 i = 0; i < view->CountChildren(); i++) {
		if (BMenuItem* item = find_menu_item(view->ChildAt(i), id))
			return item;
	}
	return nullptr;
}

} // namespace

BMenuItem* BWindow::FindMenuItem(display_id id) const
{
	if (id == 0)
		return nullptr;
	for (BView* child : fChildren) {
		if (BMenuItem* item = find_menu_item(child, id))
			return item;
	}
	return nullptr;
}

void BWindow::BlockingWaitHook(void* data)
{
	auto* window = static_cast<BWindow*>(data);
	// The thread may block without holding the window's lock; then the pending update must not be
	// touched and waits for a later flush.
	if (window->IsLockedByCaller())
		window->Flush();
}
