#include "platform/interface/Alert.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "platform/interface/Button.h"
#include "platform/interface/Invoker.h"
#include "platform/interface/Screen.h"
#include "platform/interface/TextView.h"

namespace {

// A button of the alert was pressed: "which".
constexpr uint32 kButtonPressed = four_char_code("_aBP");

constexpr float kMargin = 10.0f;
constexpr float kIconSpace = 50.0f;
// The text is as wide as its widest line, wrapped at the widest width.
constexpr float kTextWidth = 280.0f;
constexpr float kWidestTextWidth = 440.0f;
constexpr float kButtonSpacing = 10.0f;
constexpr float kUsualButtonWidth = 75.0f;
constexpr float kIconSize = 32.0f;

} // namespace

// Held by shared_ptr from both the alert and GoAndWait, so that it outlives the window. choice
// stays -1 until a button is pressed.
struct BAlert::Waiter {
	std::mutex lock;
	int32 choice = -1;
	bool done = false;
};

BAlert::BAlert(const char* title, const char* text, const char* button0, const char* button1,
               const char* button2, button_width width, alert_type type)
    : BWindow(BRect(0, 0, 100, 100), title, B_MODAL_WINDOW,
              B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_NOT_MINIMIZABLE | B_ASYNCHRONOUS_CONTROLS),
      fAlertType(type), fButtonWidth(width), fWaiter(std::make_shared<Waiter>())
{
	BRect textFrame(0, 0, kTextWidth, 20);
	fTextView = new BTextView(textFrame, "_tv_", textFrame, B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
	fTextView->SetText(text);
	fTextView->MakeEditable(false);
	AddChild(fTextView);

	const char* labels[3] = {button0, button1, button2};
	for (const char* label : labels) {
		if (label == nullptr)
			break;
		auto* message = new BMessage(kButtonPressed);
		(void)message->AddInt32("which", fButtonCount);
		BString name("_b");
		name << fButtonCount << "_";
		fButtons[fButtonCount] = new BButton(BRect(0, 0, kUsualButtonWidth, 24), name.String(),
		                                     label, message, B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
		AddChild(fButtons[fButtonCount]);
		fButtonCount++;
	}
	if (fButtonCount > 0)
		fButtons[fButtonCount - 1]->MakeDefault(true);
	// With a single button there is no choice to make, so Escape dismisses the alert as that
	// button would; with several, Escape could stand for any of them and does nothing.
	if (fButtonCount == 1) {
		auto* escape = new BMessage(kButtonPressed);
		(void)escape->AddInt32("which", 0);
		AddShortcut(B_ESCAPE, 0, escape);
	}
	LayoutAlert();
}

BAlert::~BAlert()
{
	std::lock_guard<std::mutex> guard(fWaiter->lock);
	fWaiter->done = true;
}

// Takes ownership of invoker, which may be null. It is stored before Show, because a button can be
// pressed as soon as the window is visible. Returns without waiting for a press.
status_t BAlert::Go(BInvoker* invoker)
{
	fInvoker.reset(invoker);
	// Laid out again: the text or its style may have changed since construction.
	LayoutAlert();
	Show();
	return B_OK;
}

int32 BAlert::GoAndWait()
{
	// This copy keeps the result alive: the alert may be gone once its thread has ended, so no
	// member may be touched after the wait.
	std::shared_ptr<Waiter> waiter = fWaiter;
	LayoutAlert();
	thread_id thread = ShowAndStart();
	// A window that could not start gives -1, the same value as an alert that ended without a
	// button press.
	if (thread < 0)
		return -1;
	status_t exitValue = B_OK;
	// The alert's thread ends once a button was pressed and the alert went away.
	(void)wait_for_thread(thread, &exitValue);
	std::lock_guard<std::mutex> guard(waiter->lock);
	return waiter->choice;
}

BButton* BAlert::ButtonAt(int32 index) const
{
	if (index < 0 || index >= fButtonCount)
		return nullptr;
	return fButtons[index];
}

void BAlert::MessageReceived(BMessage* message)
{
	if (message->what == kButtonPressed) {
		int32 which = -1;
		if (message->FindInt32("which", &which) == B_OK)
			ButtonPressed(which);
		return;
	}
	BWindow::MessageReceived(message);
}

void BAlert::DescribeWindow(display_op::WindowCreate* create) const
{
	// The base class fills in the description first, so the alert's own fields set afterwards
	// stand.
	BWindow::DescribeWindow(create);
	create->isAlert = true;
	create->alertType = fAlertType;
}

void BAlert::LayoutAlert()
{
	float buttonWidths[3] = {0, 0, 0};
	float buttonHeight = 0;
	float widest = 0;
	for (int32 i = 0; i < fButtonCount; i++) {
		float width = 0;
		float height = 0;
		fButtons[i]->GetPreferredSize(&width, &height);
		buttonWidths[i] = width;
		buttonHeight = std::max(buttonHeight, height);
		widest = std::max(widest, width);
	}
	for (int32 i = 0; i < fButtonCount; i++) {
		switch (fButtonWidth) {
		case B_WIDTH_FROM_WIDEST:
			buttonWidths[i] = widest;
			break;
		case B_WIDTH_AS_USUAL:
			buttonWidths[i] = std::max(buttonWidths[i], kUsualButtonWidth);
			break;
		default:
			break;
		}
	}

	const bool hasIcon = fAlertType != B_EMPTY_ALERT;
	float textLeft = kMargin + (hasIcon ? kIconSpace : 0);
	// The text takes the size the display lays it out in, so that it shows whole without a
	// scroll bar and without space to spare.
	fTextView->ResizeTo(kWidestTextWidth, fTextView->Frame().Height());
	float textWidth = 0;
	float textHeight = 0;
	fTextView->GetPreferredSize(&textWidth, &textHeight);
	textWidth = std::clamp(textWidth, kTextWidth, kWidestTextWidth);
	if (hasIcon)
		textHeight = std::max(textHeight, kIconSize - 1);

	float buttonsWidth = 0;
	for (int32 i = 0; i < fButtonCount; i++)
		buttonsWidth += buttonWidths[i] + (i > 0 ? kButtonSpacing : 0);
	float width = std::max(textLeft + textWidth + kMargin, buttonsWidth + 2 * kMargin);
	float height = kMargin + textHeight + kMargin + buttonHeight + kMargin;

	ResizeTo(width, height);
	fTextView->MoveTo(textLeft, kMargin);
	fTextView->ResizeTo(width - textLeft - kMargin, textHeight);
	float right = width - kMargin;
	for (int32 i = fButtonCount - 1; i >= 0; i--) {
		fButtons[i]->ResizeTo(buttonWidths[i], buttonHeight);
		fButtons[i]->MoveTo(right - buttonWidths[i], height - kMargin - buttonHeight);
		right -= buttonWidths[i] + kButtonSpacing;
	}

	BRect screen = BScreen(this).Frame();
	MoveTo(screen.left + (screen.Width() - width) / 2, screen.top + (screen.Height() - height) / 3);
}

void BAlert::ButtonPressed(int32 index)
{
	if (index < 0 || index >= fButtonCount)
		return;
	if (fInvoker != nullptr && fInvoker->Message() != nullptr) {
		// "which" is added to a copy, so the invoker's own message stays as its owner set it up.
		BMessage message(*fInvoker->Message());
		(void)message.AddInt32("which", index);
		(void)fInvoker->Invoke(&message);
	}
	{
		// The choice must be stored before Quit ends the thread that GoAndWait waits for. The
		// inner block releases the lock first, because the destructor takes the same mutex.
		std::lock_guard<std::mutex> guard(fWaiter->lock);
		fWaiter->choice = index;
	}
	Quit();
}
