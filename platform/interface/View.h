#pragma once

// BView: a rectangle of a window with a name, resizing mode, flags, font and child views. A
// view owns its children and deletes them with itself. Once attached, a view is a handler of
// its window and is touched only by a thread that holds the window's lock (the window's own
// handlers hold it; before the window's thread runs, the creating thread may build freely).
// Changes are recorded in the window's pending display update; nothing here calls a toolkit.

#include <vector>

#include "platform/app/Handler.h"
#include "platform/interface/DisplayConnection.h"
#include "platform/interface/Font.h"
#include "platform/interface/InterfaceDefs.h"
#include "platform/support/Rect.h"
#include "platform/support/String.h"

class BWindow;
class BScrollView;

class BView : public BHandler {
public:
	BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
	~BView() override;

	// Children: the view takes ownership of an added child; RemoveChild gives it back.
	void AddChild(BView* child, BView* before = nullptr);
	bool RemoveChild(BView* child);
	int32 CountChildren() const { return int32(fChildren.size()); }
	BView* ChildAt(int32 index) const;
	BView* Parent() const { return fParent; }
	BWindow* Window() const { return fWindow; }
	// This view or a view below it with the name; nullptr when none.
	BView* FindView(const char* name) const;

	// Geometry. Frame is in the parent's coordinates, Bounds in the view's own (origin 0, 0).
	BRect Frame() const { return fFrame; }
	BRect Bounds() const;
	void MoveTo(BPoint where);
	void MoveTo(float x, float y) { MoveTo(BPoint(x, y)); }
	// Resizing moves the children by their resizing modes.
	void ResizeTo(float width, float height);
	void ResizeBy(float dw, float dh);
	virtual void GetPreferredSize(float* width, float* height);
	virtual void ResizeToPreferred();

	uint32 ResizingMode() const { return fResizingMode; }
	void SetResizingMode(uint32 mode) { fResizingMode = mode; }

	// Keyboard focus: at most one view of a window has it.
	virtual void MakeFocus(bool focus = true);
	virtual bool IsFocus() const;

	void GetFont(BFont* font) const;
	virtual void SetFont(const BFont* font, uint32 mask = B_FONT_ALL);

	// Asks the display to redraw the view.
	void Invalidate();

	// What assistive technologies call the view and say about it (empty: the toolkit's own,
	// such as a control's label).
	void SetAccessibleName(const char* name);
	void SetAccessibleDescription(const char* description);
	// Shown while the pointer rests on the view (empty: none).
	void SetToolTip(const char* text);
	const char* ToolTip() const { return fToolTip.String(); }

	// Hooks.
	virtual void AttachedToWindow() {}
	virtual void DetachedFromWindow() {}
	virtual void FrameMoved(BPoint newPosition);
	virtual void FrameResized(float newWidth, float newHeight);

	void MessageReceived(BMessage* message) override;
	BHandler* ResolveSpecifier(BMessage* message, int32 index, BMessage* specifier, int32 what,
	                           const char* property) override;

	// The id the display knows this view by.
	display_id DisplayId() const { return fId; }
	// What the display needs to create the view's widget.
	virtual ViewKind Kind() const { return ViewKind::View; }
	virtual void DescribeState(ViewState* state) const;

protected:
	// Records an operation in the window's pending update; does nothing while the window has
	// not been shown (its first update describes everything) or when not attached.
	void RecordOp(DisplayOp op) const;
	// True when operations recorded now reach the display.
	bool IsAnnounced() const;
	// Debug builds: asserts that the caller may touch this view.
	void AssertLocked() const;
	// A view that is part of another (a text control's text view) is not announced to the
	// display on its own; its operations name the view it is part of.
	void SetEmbedded(bool embedded) { fEmbedded = embedded; }
	display_id OpTarget() const;
	// Announces this view and its children (snapshot or attach).
	virtual void DescribeTree(std::vector<DisplayOp>* ops, int32 index) const;
	// Deterministic preferred sizes used when the display gives none.
	virtual void FallbackPreferredSize(float* width, float* height);
	// Asks the display; false when none is attached or it cannot answer.
	bool QueryPreferredSize(const SizeQuery& query, float* width, float* height) const;
	virtual void FillSizeQuery(SizeQuery* query) const;
	// Replies to a scripting message with "error" and, when result is given, "result".
	static void ReplyScripting(BMessage* message, status_t error, BMessage* result = nullptr);
	// Called by the window just before it hands its update to the display, for views that
	// asked for it with RequestFlushCall (a list adds its final selection here).
	virtual void WillFlush() {}
	void RequestFlushCall() const;
	// Scripting properties of this view; returns true when the message was handled.
	virtual bool HandleScripting(BMessage* message, const char* property);

private:
	friend class BWindow;
	friend class BScrollView;
	friend class BTextControl;
	void SetWindow(BWindow* window);
	void FollowParentResize(float dw, float dh);
	void SetFrame(BRect frame);
	void ResizeChildren(float dw, float dh);

	display_id fId;
	BRect fFrame;
	uint32 fResizingMode;
	uint32 fFlags;
	BFont fFont;
	BView* fParent = nullptr;
	BWindow* fWindow = nullptr;
	std::vector<BView*> fChildren;
	bool fEmbedded = false;
	BString fAccessibleName;
	BString fAccessibleDescription;
	BString fToolTip;
};
