#pragma once

// BControl: a view with a label, a value, an enabled state and a message that Invoke posts (a
// copy) to the control's window or target. Touched only with its window locked.

#include "platform/interface/Invoker.h"
#include "platform/interface/View.h"

class BControl : public BView, public BInvoker {
public:
	// Takes ownership of the message.
	BControl(BRect frame, const char* name, const char* label, BMessage* message,
	         uint32 resizingMode, uint32 flags);
	~BControl() override;

	const char* Label() const { return fLabel.String(); }
	virtual void SetLabel(const char* label);
	int32 Value() const { return fValue; }
	// Setting the value does not post the message.
	virtual void SetValue(int32 value);
	bool IsEnabled() const { return fEnabled; }
	virtual void SetEnabled(bool enabled);

	// Posts a copy of the message (or the one given); nothing when disabled.
	status_t Invoke(BMessage* message = nullptr) override;
	// What a click does, for the display's clicks and scripting's "execute" alike: posts the
	// message (a check box flips its value first); nothing when disabled.
	virtual status_t Click();

	void DescribeState(ViewState* state) const override;

protected:
	BLooper* DefaultTarget() const override;
	bool HandleScripting(BMessage* message, const char* property) override;
	void FillSizeQuery(SizeQuery* query) const override;

private:
	BString fLabel;
	int32 fValue = 0;
	bool fEnabled = true;
};
