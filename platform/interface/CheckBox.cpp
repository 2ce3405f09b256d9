/*
 * Flips between on and off on a click and estimates a size from the label's width and font.
 */
#include "platform/interface/CheckBox.h"

namespace {

// Room for the box and the gap before the label.
constexpr float kBoxWidth = 20.0f;
constexpr float kVerticalPadding = 6.0f;

} // namespace

BCheckBox::BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
                     uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags)
{
}

BCheckBox::~BCheckBox() = default;

status_t BCheckBox::Click()
{
	if (!IsEnabled())
		return B_NOT_ALLOWED;
	// The value changes before Invoke, so whoever handles the message finds the new state; any
	// value but B_CONTROL_OFF flips to off.
	SetValue(Value() == B_CONTROL_OFF ? B_CONTROL_ON : B_CONTROL_OFF);
	return Invoke();
}

void BCheckBox::FallbackPreferredSize(float* width, float* height)
{
	BFont font;
	GetFont(&font);
	*width = font.StringWidth(Label()) + kBoxWidth;
	*height = font.Size() + kVerticalPadding;
}
