/*
 * Implements the view tree: parent and child links, attachment to a window, frames, focus and
 * scripting. Setters change the fields first and then record an operation, which reaches the
 * window only once it is announced. When a subtree joins an announced window, DescribeTree sends
 * its state as a series of create operations. Embedded views are part of their parent on the
 * display, so they are left out of that and their operations carry the parent's id. A view in a
 * window may be changed only with the window locked.
 */
#include "platform/interface/View.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "platform/interface/Window.h"

namespace {

// How far an edge moves when its parent grows by delta, by the edge's rule.
float edge_shift(uint32 rule, float delta)
{
	// If the parent grows by 10, an edge that follows the end moves 10, one that follows the
	// centre 5, and the rest stay.
	switch (rule) {
	case B_EDGE_FOLLOWS_END:
		return delta;
	case B_EDGE_FOLLOWS_CENTER:
		return delta / 2;
	default:
		return 0;
	}
}

} // namespace

// The font is copied from be_plain_font, which must therefore be set before the first view is
// made.
BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : BHandler(name), fId(next_display_id()), fFrame(frame), fResizingMode(resizingMode),
      fFlags(flags), fFont(*be_plain_font)
{
}

BView::~BView()
{
	// Detaching first takes the whole subtree out of the window, so the children below are deleted
	// with no window.
	if (fParent != nullptr)
		fParent->RemoveChild(this);
	else if (fWindow != nullptr)
		fWindow->RemoveChild(this);
	for (BView* child : fChildren) {
		// With its parent cleared, the child's destructor does not call RemoveChild, which would
		// erase from fChildren during this loop.
		child->fParent = nullptr;
		delete child;
	}
	fChildren.clear();
}

void BView::AddChild(BView* child, BView* before)
{
	AssertLocked();
	// A view has one parent at most: it must be removed from its old place before it can be added
	// elsewhere.
	if (child == nullptr || child == this || child->fParent != nullptr || child->fWindow != nullptr)
		return;
	// If before is null or not a child here, find returns the end and the view is appended. The
	// index is taken first, because insert invalidates the iterator.
	auto position = std::find(fChildren.begin(), fChildren.end(), before);
	int32 index = int32(position - fChildren.begin());
	fChildren.insert(position, child);
	child->fParent = this;
	if (fWindow == nullptr)
		return;
	// Described before SetWindow, so the create operations come ahead of anything that
	// AttachedToWindow records.
	if (IsAnnounced() && !child->fEmbedded) {
		std::vector<DisplayOp> ops;
		child->DescribeTree(&ops, index);
		for (DisplayOp& op : ops)
			fWindow->RecordOp(std::move(op));
	}
	child->SetWindow(fWindow);
}

bool BView::RemoveChild(BView* child)
{
	AssertLocked();
	if (child == nullptr || child->fParent != this)
		return false;
	// The removal is reported and the window told to forget the view while the subtree is still
	// attached; SetWindow then clears its window pointers.
	if (fWindow != nullptr) {
		if (IsAnnounced() && !child->fEmbedded)
			fWindow->RecordOp(display_op::ViewRemove{child->fId});
		fWindow->ForgetView(child);
		child->SetWindow(nullptr);
	}
	// Once out of the list the child is no longer deleted with this view; that is up to the
	// caller.
	fChildren.erase(std::find(fChildren.begin(), fChildren.end(), child));
	child->fParent = nullptr;
	return true;
}

BView* BView::ChildAt(int32 index) const
{
	if (index < 0 || index >= CountChildren())
		return nullptr;
	return fChildren[size_t(index)];
}

BView* BView::FindView(const char* name) const
{
	if (name == nullptr)
		return nullptr;
	// Checks this view first, then each child's subtree in order, so the first match depth-first
	// wins when names repeat.
	if (strcmp(Name(), name) == 0)
		return const_cast<BView*>(this);
	for (BView* child : fChildren) {
		if (BView* found = child->FindView(name))
			return found;
	}
	return nullptr;
}

BRect BView::Bounds() const
{
	return BRect(0, 0, fFrame.Width(), fFrame.Height());
}

void BView::MoveTo(BPoint where)
{
	AssertLocked();
	if (fFrame.LeftTop() == where)
		return;
	SetFrame(fFrame.OffsetToCopy(where.x, where.y));
	if ((fFlags & B_FRAME_EVENTS) != 0)
		FrameMoved(where);
}

void BView::ResizeTo(float width, float height)
{
	// Turned into a change of size, so that ResizeBy alone adjusts the children.
	ResizeBy(width - fFrame.Width(), height - fFrame.Height());
}

void BView::ResizeBy(float dw, float dh)
{
	AssertLocked();
	if (dw == 0 && dh == 0)
		return;
	BRect frame = fFrame;
	frame.right += dw;
	frame.bottom += dh;
	SetFrame(frame);
	// Children get the change, not the new size, and are laid out before FrameResized is called.
	ResizeChildren(dw, dh);
	if ((fFlags & B_FRAME_EVENTS) != 0)
		FrameResized(fFrame.Width(), fFrame.Height());
}

void BView::GetPreferredSize(float* width, float* height)
{
	float w = 0;
	float h = 0;
	SizeQuery query;
	FillSizeQuery(&query);
	// The display is asked first; the local estimate serves when there is no connection or the
	// query fails.
	if (!QueryPreferredSize(query, &w, &h))
		FallbackPreferredSize(&w, &h);
	if (width != nullptr)
		*width = w;
	if (height != nullptr)
		*height = h;
}

void BView::ResizeToPreferred()
{
	float width = 0;
	float height = 0;
	GetPreferredSize(&width, &height);
	ResizeTo(width, height);
}

void BView::MakeFocus(bool focus)
{
	AssertLocked();
	if (fWindow == nullptr)
		return;
	// Giving up the focus works only for the view that has it, so that another view's focus is not
	// cleared.
	if (focus)
		fWindow->SetFocus(this);
	else if (IsFocus())
		fWindow->SetFocus(nullptr);
}

bool BView::IsFocus() const
{
	return fWindow != nullptr && fWindow->CurrentFocus() == this;
}

void BView::GetFont(BFont* font) const
{
	if (font != nullptr)
		*font = fFont;
}

void BView::SetFont(const BFont* font, uint32 mask)
{
	AssertLocked();
	if (font == nullptr)
		return;
	// The mask may leave nothing different, so the result is compared before an operation is
	// recorded.
	BFont changed = fFont;
	changed.Apply(*font, mask);
	if (changed == fFont)
		return;
	fFont = changed;
	RecordOp(display_op::ViewFont{OpTarget(), fFont});
}

void BView::Invalidate()
{
	AssertLocked();
	RecordOp(display_op::ViewInvalidate{OpTarget()});
}

void BView::SetAccessibleName(const char* name)
{
	AssertLocked();
	BString newName(name);
	if (newName == fAccessibleName)
		return;
	fAccessibleName = newName;
	// The operation carries both strings, so the unchanged description is sent along with the
	// name.
	RecordOp(display_op::ViewAccessibility{OpTarget(), fAccessibleName, fAccessibleDescription});
}

void BView::SetAccessibleDescription(const char* description)
{
	AssertLocked();
	BString newDescription(description);
	if (newDescription == fAccessibleDescription)
		return;
	fAccessibleDescription = newDescription;
	RecordOp(display_op::ViewAccessibility{OpTarget(), fAccessibleName, fAccessibleDescription});
}

void BView::SetToolTip(const char* text)
{
	AssertLocked();
	BString newText(text);
	if (newText == fToolTip)
		return;
	fToolTip = newText;
	RecordOp(display_op::ViewToolTip{OpTarget(), fToolTip});
}

void BView::FrameMoved(BPoint)
{
}

void BView::FrameResized(float, float)
{
}

void BView::MessageReceived(BMessage* message)
{
	switch (message->what) {
	case B_GET_PROPERTY:
	case B_SET_PROPERTY:
	case B_COUNT_PROPERTIES:
	case B_EXECUTE_PROPERTY: {
		int32 index = 0;
		const char* property = nullptr;
		// No specifier left: the message addresses the view itself ("").
		if (!message->HasSpecifiers())
			property = "";
		else if (message->GetCurrentSpecifier(&index, nullptr, nullptr, &property) != B_OK) {
			ReplyScripting(message, B_BAD_SCRIPT_SYNTAX);
			return;
		}
		// A handler that returns true has sent its own reply; otherwise the sender gets a syntax
		// error here.
		if (HandleScripting(message, property))
			return;
		ReplyScripting(message, B_BAD_SCRIPT_SYNTAX);
		return;
	}
	default:
		BHandler::MessageReceived(message);
	}
}

BHandler* BView::ResolveSpecifier(BMessage* message, int32 index, BMessage* specifier, int32 what,
                                  const char* property)
{
	if (property == nullptr || strcmp(property, "View") != 0)
		return BHandler::ResolveSpecifier(message, index, specifier, what, property);
	BView* child = nullptr;
	if (what == B_NAME_SPECIFIER) {
		const char* name = nullptr;
		if (specifier->FindString("name", &name) == B_OK) {
			// A name is looked for in the whole subtree below this view, but an index counts
			// direct children only.
			for (BView* candidate : fChildren) {
				if ((child = candidate->FindView(name)) != nullptr)
					break;
			}
		}
	} else if (what == B_INDEX_SPECIFIER) {
		int32 childIndex = -1;
		if (specifier->FindInt32("index", &childIndex) == B_OK)
			child = ChildAt(childIndex);
	}
	if (child == nullptr) {
		// The sender is answered here, so null means there is no handler left to pass the message
		// to.
		ReplyScripting(message, what == B_NAME_SPECIFIER ? B_NAME_NOT_FOUND : B_BAD_INDEX);
		return nullptr;
	}
	(void)message->PopSpecifier();
	// The specifier for this step has been popped, so the child works on the next one.
	return child;
}

void BView::DescribeState(ViewState* state) const
{
	state->view = fId;
	// Goes through OpTarget, so a view inside an embedded parent names the view the display knows.
	// A view without a parent gets 0.
	state->parent = fParent != nullptr ? fParent->OpTarget() : 0;
	state->kind = Kind();
	state->name = Name();
	state->frame = fFrame;
	state->resizingMode = fResizingMode;
	state->flags = fFlags;
	state->font = fFont;
	state->accessibleName = fAccessibleName;
	state->accessibleDescription = fAccessibleDescription;
	state->toolTip = fToolTip;
}

void BView::RecordOp(DisplayOp op) const
{
	// Before the window is announced the operation is dropped, but the fields already hold the
	// change and DescribeState will report it.
	if (fWindow == nullptr || !fWindow->IsAnnounced())
		return;
	fWindow->RecordOp(std::move(op));
}

bool BView::IsAnnounced() const
{
	return fWindow != nullptr && fWindow->IsAnnounced();
}

void BView::AssertLocked() const
{
#ifndef NDEBUG
	// A view outside a window needs no lock, so it can be built and filled before it is added.
	assert(fWindow == nullptr || fWindow->IsLockedByCaller());
#endif
}

display_id BView::OpTarget() const
{
	// Climbs through embedded parents up to the first view that is not embedded.
	if (fEmbedded && fParent != nullptr)
		return fParent->OpTarget();
	return fId;
}

void BView::DescribeTree(std::vector<DisplayOp>* ops, int32 index) const
{
	display_op::ViewCreate create;
	DescribeState(&create.state);
	create.index = index;
	// The parent's create operation must come before those of its children, which name it as their
	// parent.
	ops->push_back(std::move(create));
	for (size_t i = 0; i < fChildren.size(); i++) {
		// The index still counts embedded siblings: a view behind one embedded child gets 1, not
		// 0.
		if (!fChildren[i]->fEmbedded)
			fChildren[i]->DescribeTree(ops, int32(i));
	}
}

void BView::FallbackPreferredSize(float* width, float* height)
{
	*width = fFrame.Width();
	*height = fFrame.Height();
}

bool BView::QueryPreferredSize(const SizeQuery& query, float* width, float* height) const
{
	// Holding the shared pointer keeps the connection alive during the query.
	std::shared_ptr<DisplayConnection> connection = display_connection();
	if (connection == nullptr)
		return false;
	return connection->GetPreferredSize(query, width, height) == B_OK;
}

void BView::FillSizeQuery(SizeQuery* query) const
{
	DescribeState(&query->state);
}

void BView::ReplyScripting(BMessage* message, status_t error, BMessage* result)
{
	BMessage reply(B_REPLY);
	// The result is copied and its code set to B_REPLY, so the caller may pass a plain message. An
	// error changes that code, and the "error" field is added in both cases.
	if (result != nullptr) {
		reply = *result;
		reply.what = B_REPLY;
	}
	if (error != B_OK && reply.what == B_REPLY)
		reply.what = B_MESSAGE_NOT_UNDERSTOOD;
	(void)reply.AddInt32("error", error);
	(void)message->SendReply(&reply);
}

void BView::RequestFlushCall() const
{
	if (!IsAnnounced())
		return;
	BView* self = const_cast<BView*>(this);
	std::vector<BView*>& calls = fWindow->fFlushCalls;
	// A view is listed only once, however often it asks.
	if (std::find(calls.begin(), calls.end(), self) == calls.end())
		calls.push_back(self);
}

bool BView::HandleScripting(BMessage*, const char*)
{
	return false;
}

void BView::SetWindow(BWindow* window)
{
	// Children added during AttachedToWindow already have the window when the loop below reaches
	// them; returning here keeps them from being attached twice.
	if (fWindow == window)
		return;
	if (window == nullptr) {
		// Detaching goes from the leaves up and attaching from the top down, so a view's hook runs
		// while its parent is attached. fWindow is cleared last and is still usable in
		// DetachedFromWindow.
		for (BView* child : fChildren)
			child->SetWindow(nullptr);
		DetachedFromWindow();
		if (Looper() != nullptr)
			Looper()->RemoveHandler(this);
		fWindow = nullptr;
		return;
	}
	fWindow = window;
	window->AddHandler(this);
	AttachedToWindow();
	for (BView* child : fChildren)
		child->SetWindow(window);
}

void BView::FollowParentResize(float dw, float dh)
{
	uint32 mode = fResizingMode;
	BRect frame = fFrame;
	// The mode holds four bits per edge: left, right, top, bottom, from the lowest up. If the
	// parent widens by 20, a fixed left edge with a following right edge makes the view 20 wider;
	// if both follow, it moves by 20.
	frame.left += edge_shift(mode & 0xf, dw);
	frame.right += edge_shift((mode >> 4) & 0xf, dw);
	frame.top += edge_shift((mode >> 8) & 0xf, dh);
	frame.bottom += edge_shift((mode >> 12) & 0xf, dh);
	if (frame == fFrame)
		return;
	// Taken before SetFrame overwrites the old frame they are measured against.
	float childDw = frame.Width() - fFrame.Width();
	float childDh = frame.Height() - fFrame.Height();
	bool moved = frame.LeftTop() != fFrame.LeftTop();
	SetFrame(frame);
	// A view that only moved leaves its children alone, as their frames are relative to it.
	if (childDw != 0 || childDh != 0)
		ResizeChildren(childDw, childDh);
	if ((fFlags & B_FRAME_EVENTS) != 0) {
		if (moved)
			FrameMoved(fFrame.LeftTop());
		if (childDw != 0 || childDh != 0)
			FrameResized(fFrame.Width(), fFrame.Height());
	}
}

void BView::SetFrame(BRect frame)
{
	fFrame = frame;
	// An embedded view has no display view of its own whose frame could be set.
	if (!fEmbedded)
		RecordOp(display_op::ViewFrame{fId, fFrame});
}

void BView::ResizeChildren(float dw, float dh)
{
	for (BView* child : fChildren)
		child->FollowParentResize(dw, dh);
}
