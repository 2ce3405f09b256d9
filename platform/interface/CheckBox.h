#pragma once

// BCheckBox: a labelled on/off control. A click (from the display, or "execute" by scripting)
// flips its value, then posts its message. Touched only with its window locked.

#include "platform/interface/Control.h"

class BCheckBox : public BControl {
public:
	// Takes ownership of the message.
	BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
	          uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
	          uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
	~BCheckBox() override;

	ViewKind Kind() const override { return ViewKind::CheckBox; }
	// Flips the value, then posts the message; nothing when disabled.
	status_t Click() override;

protected:
	void FallbackPreferredSize(float* width, float* height) override;
};
