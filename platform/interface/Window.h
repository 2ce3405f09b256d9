#pragma once

// BWindow: a looper with its own thread (started by the first Show) that owns a tree of views
// and, through its key menu bar, the menus. Every handler of the window runs in that thread
// with the window locked; another thread touches the window or its views only with the lock
// held (Lock / LockWithTimeout; the main thread always with a short bound).
//
// The window collects the changes of its views in a pending display update and hands it to the
// display connection at the end of every dispatched message, at Show, at UpdateIfNeeded and
// before its thread blocks. Input from the display arrives as messages (see
// DisplayConnection.h) and is applied to the views by the window thread before the controls
// post their own messages. With no display attached a window is a pure state object.
//
// Ending: Quit (from the window thread, or from another thread holding the lock) hides the
// window, tells the display, ends the thread and deletes the window. B_QUIT_REQUESTED (the
// close box, a "Close" item) asks QuitRequested and quits when it agrees.

#include <memory>
#include <vector>

#include "platform/app/Looper.h"
#include "platform/interface/DisplayConnection.h"
#include "platform/interface/InterfaceDefs.h"
#include "platform/support/Rect.h"

class BButton;
class BMenuBar;
class BMenuItem;
class BView;

class BWindow : public BLooper {
public:
	BWindow(BRect frame, const char* title, window_type type, uint32 flags,
	        uint32 workspace = B_CURRENT_WORKSPACE);
	~BWindow() override;

	// Shows the window; the first Show starts its thread. Show and Hide nest.
	virtual void Show();
	virtual void Hide();
	void Quit() override;
	bool QuitRequested() override { return true; }
	void Activate(bool active = true);

	// The frame in screen coordinates, the bounds in the window's own.
	BRect Frame() const { return fFrame; }
	BRect Bounds() const;
	void MoveTo(BPoint where);
	void MoveTo(float x, float y) { MoveTo(BPoint(x, y)); }
	void MoveBy(float dx, float dy);
	// Resizing keeps the size within the size limits and moves the views by their resizing
	// modes.
	void ResizeTo(float width, float height);
	void ResizeBy(float dw, float dh);
	void SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight);
	void GetSizeLimits(float* minWidth, float* maxWidth, float* minHeight, float* maxHeight) const;

	const char* Title() const { return fTitle.String(); }
	void SetTitle(const char* title);
	window_type Type() const { return fType; }

	// The top-level views; the window owns attached views and deletes them with itself.
	void AddChild(BView* child, BView* before = nullptr);
	bool RemoveChild(BView* child);
	int32 CountChildren() const { return int32(fChildren.size()); }
	BView* ChildAt(int32 index) const;
	// The view with the name anywhere in the tree, or nullptr.
	BView* FindView(const char* name) const;
	// The view with the display id anywhere in the tree, or nullptr.
	BView* FindView(display_id id) const;

	// A key of the window's own: pressing it (with exactly these modifiers) posts a copy of the
	// message to the window. Unlike a menu item's, no modifier is implied: (B_ESCAPE, 0) is the
	// Escape key alone. Letters match either case. The window owns the message; adding a key
	// again replaces its message. The window's shortcuts come before its menus'.
	void AddShortcut(uint32 key, uint32 modifiers, BMessage* message);
	void RemoveShortcut(uint32 key, uint32 modifiers);
	bool HasShortcut(uint32 key, uint32 modifiers) const;

	void SetKeyMenuBar(BMenuBar* bar);
	BMenuBar* KeyMenuBar() const { return fKeyMenuBar; }
	void SetDefaultButton(BButton* button);
	BButton* DefaultButton() const { return fDefaultButton; }
	BView* CurrentFocus() const { return fFocus; }

	// Hands the pending update to the display now.
	void UpdateIfNeeded();

	// Hooks, called in the window thread.
	virtual void FrameMoved(BPoint newPosition);
	virtual void FrameResized(float newWidth, float newHeight);
	virtual void MenusBeginning();
	virtual void MenusEnded();
	virtual void WindowActivated(bool active);

	void DispatchMessage(BMessage* message, BHandler* handler) override;
	void MessageReceived(BMessage* message) override;
	BHandler* ResolveSpecifier(BMessage* message, int32 index, BMessage* specifier, int32 what,
	                           const char* property) override;

	display_id DisplayId() const { return fId; }
	// True once the display has been told about the window (after the first Show).
	bool IsAnnounced() const { return fAnnounced; }
	// Records a display operation (views call this; see BView::RecordOp).
	void RecordOp(DisplayOp op);
	// True when the calling thread may touch the window's views: it holds the lock, or the
	// window's thread has not started yet.
	bool IsLockedByCaller() const;

protected:
	// Show, returning the id of the window's thread when this call started it (else -1). After
	// that the window may be gone at any moment unless the caller holds its lock.
	thread_id ShowAndStart();
	void DispatchFinished() override;
	// What the display needs to create the window (alerts and file panels add to it).
	virtual void DescribeWindow(display_op::WindowCreate* create) const;

private:
	friend class BView;
	void Flush();
	void AnnounceAll();
	void SetFocus(BView* view);
	void ForgetView(BView* view);
	void ApplyFrame(BRect frame, bool fromDisplay);
	void ClampSize(float* width, float* height) const;
	bool HandleDisplayInput(BMessage* message);
	// One for each kind of input the display posts: each applies it to the views it names.
	void ApplyClick(BMessage* message);
	void ApplyTypedText(BMessage* message);
	void ApplyListSelection(BMessage* message);
	void ApplyListInvoke(BMessage* message);
	void ApplyListExpand(BMessage* message);
	void ApplyMenuItem(BMessage* message);
	void ApplyShortcut(BMessage* message);
	void ApplyEnter();
	void ApplyFocus(BMessage* message);
	void ApplyActivation(BMessage* message);
	void ApplyMenusBeginning(BMessage* message);
	bool HandleShortcut(uint32 key, uint32 modifiers);
	// Answers the window's own scripting properties; false when the message names none.
	bool HandleScripting(BMessage* message);
	BMenuItem* FindMenuItem(display_id id) const;
	display_op::WindowShortcuts DescribeShortcuts() const;
	static void BlockingWaitHook(void* data);

	struct Shortcut {
		uint32 key;
		uint32 modifiers;
		std::unique_ptr<BMessage> message;
	};

	display_id fId;
	BString fTitle;
	window_type fType;
	uint32 fFlags;
	BRect fFrame;
	float fMinWidth = B_DEFAULT_MIN_WINDOW_SIZE;
	float fMaxWidth = B_DEFAULT_MAX_WINDOW_SIZE;
	float fMinHeight = B_DEFAULT_MIN_WINDOW_SIZE;
	float fMaxHeight = B_DEFAULT_MAX_WINDOW_SIZE;
	int32 fShowLevel = 1;
	bool fAnnounced = false;
	bool fClosed = false;
	bool fHookInstalled = false;
	std::vector<BView*> fChildren;
	BMenuBar* fKeyMenuBar = nullptr;
	BButton* fDefaultButton = nullptr;
	BView* fFocus = nullptr;
	std::vector<Shortcut> fShortcuts;
	std::unique_ptr<DisplayUpdate> fPending;
	std::vector<BView*> fFlushCalls;
};
