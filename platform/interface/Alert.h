#pragma once

// BAlert: a window of its own showing a text (a stylable BTextView) and one to three buttons.
// Go shows it and returns at once; when the user presses a button the alert sends the invoker's
// message (if any) with "which" (int32, the button's index) and quits itself. The last button
// is the default button; Escape presses the button of an alert that has only one. Built by any
// thread; afterwards touched only with its lock held.

#include <memory>

#include "platform/interface/Window.h"

class BButton;
class BInvoker;
class BTextView;

class BAlert : public BWindow {
public:
	BAlert(const char* title, const char* text, const char* button0, const char* button1 = nullptr,
	       const char* button2 = nullptr, button_width width = B_WIDTH_AS_USUAL,
	       alert_type type = B_INFO_ALERT);
	~BAlert() override;

	// Shows the alert and returns at once (B_OK). The alert deletes itself after a button
	// press; a copy of the invoker's message then goes to the invoker's target with "which".
	status_t Go(BInvoker* invoker = nullptr);
	// Shows the alert and blocks the calling thread until a button is pressed; returns the
	// button's index (or -1 when the alert closed otherwise). Not for the main thread.
	int32 GoAndWait();

	BTextView* TextView() const { return fTextView; }
	BButton* ButtonAt(int32 index) const;
	int32 CountButtons() const { return fButtonCount; }
	alert_type AlertType() const { return fAlertType; }

	void MessageReceived(BMessage* message) override;

protected:
	void DescribeWindow(display_op::WindowCreate* create) const override;

private:
	struct Waiter;
	void LayoutAlert();
	void ButtonPressed(int32 index);

	BTextView* fTextView = nullptr;
	BButton* fButtons[3] = {nullptr, nullptr, nullptr};
	int32 fButtonCount = 0;
	alert_type fAlertType;
	button_width fButtonWidth;
	std::unique_ptr<BInvoker> fInvoker;
	std::shared_ptr<Waiter> fWaiter;
};
