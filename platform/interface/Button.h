#pragma once

// BButton: a push button. A click (from the display) or Enter while it is the window's default
// button invokes it. Touched only with its window locked.

#include "platform/interface/Control.h"

class BButton : public BControl {
public:
	// Takes ownership of the message.
	BButton(BRect frame, const char* name, const char* label, BMessage* message,
	        uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
	        uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
	~BButton() override;

	// Makes this the window's default button (or stops being it). Before the button is
	// attached, it remembers and becomes the default button once attached.
	virtual void MakeDefault(bool isDefault = true);

	void AttachedToWindow() override;
	void DetachedFromWindow() override;
	ViewKind Kind() const override { return ViewKind::Button; }

protected:
	void FallbackPreferredSize(float* width, float* height) override;

private:
	friend class BWindow;
	bool fIsDefault = false;
};
