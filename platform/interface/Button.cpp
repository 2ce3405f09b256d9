/*
 * Ties a push button to its window's default-button role: the wish is remembered while the button
 * has no window, handed to the window on attach, and kept again on detach.
 */
#include "platform/interface/Button.h"

#include <algorithm>

#include "platform/interface/Window.h"

namespace {

constexpr float kMinimumWidth = 75.0f;
constexpr float kLabelPadding = 20.0f;
constexpr float kVerticalPadding = 12.0f;

} // namespace

BButton::BButton(BRect frame, const char* name, const char* label, BMessage* message,
                 uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags)
{
}

BButton::~BButton() = default;

void BButton::MakeDefault(bool isDefault)
{
	AssertLocked();
	BWindow* window = Window();
	if (window == nullptr) {
		fIsDefault = isDefault;
		return;
	}
	// Once attached, the change goes through the window; a button that is not the default leaves
	// another button's role alone.
	if (isDefault)
		window->SetDefaultButton(this);
	else if (window->DefaultButton() == this)
		window->SetDefaultButton(nullptr);
}

void BButton::AttachedToWindow()
{
	BControl::AttachedToWindow();
	if (fIsDefault)
		Window()->SetDefaultButton(this);
}

void BButton::DetachedFromWindow()
{
	if (Window() != nullptr && Window()->DefaultButton() == this) {
		Window()->SetDefaultButton(nullptr);
		// Stays the default button of whichever window it joins next.
		fIsDefault = true;
	}
	BControl::DetachedFromWindow();
}

// With a font size of 12 and a label 40 wide, 40 + 20 = 60 is below the minimum, so the width is
// 75; the height is 12 + 12 = 24.
void BButton::FallbackPreferredSize(float* width, float* height)
{
	BFont font;
	GetFont(&font);
	*width = std::max(kMinimumWidth, font.StringWidth(Label()) + kLabelPadding);
	*height = font.Size() + kVerticalPadding;
}
