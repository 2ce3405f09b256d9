/*
 * Keeps a control's label, value and enabled state in step with the display. Each setter stores a
 * changed state and records one operation for it, while DescribeState copies the same fields into
 * a full description. Scripting goes through these setters and Click, so scripted changes reach
 * the display too.
 */
#include "platform/interface/Control.h"

#include <cstring>

#include "platform/interface/Window.h"

BControl::BControl(BRect frame, const char* name, const char* label, BMessage* message,
                   uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags), BInvoker(message, nullptr, nullptr), fLabel(label)
{
}

BControl::~BControl() = default;

void BControl::SetLabel(const char* label)
{
	AssertLocked();
	BString newLabel(label);
	if (newLabel == fLabel)
		return;
	fLabel = newLabel;
	RecordOp(display_op::ViewLabel{OpTarget(), fLabel});
}

void BControl::SetValue(int32 value)
{
	AssertLocked();
	// An unchanged value returns early and records no operation.
	if (value == fValue)
		return;
	fValue = value;
	RecordOp(display_op::ViewValue{OpTarget(), fValue});
}

void BControl::SetEnabled(bool enabled)
{
	AssertLocked();
	if (enabled == fEnabled)
		return;
	fEnabled = enabled;
	RecordOp(display_op::ViewEnabled{OpTarget(), fEnabled});
}

status_t BControl::Invoke(BMessage* message)
{
	// Checking here covers both Click and direct calls; a disabled control sends nothing and
	// returns B_NOT_ALLOWED.
	if (!fEnabled)
		return B_NOT_ALLOWED;
	return BInvoker::Invoke(message);
}

status_t BControl::Click()
{
	return Invoke();
}

void BControl::DescribeState(ViewState* state) const
{
	BView::DescribeState(state);
	state->label = fLabel;
	state->value = fValue;
	state->enabled = fEnabled;
}

BLooper* BControl::DefaultTarget() const
{
	return Window();
}

// Returns true once a reply has been sent. A known property with any command but get or set
// returns false at once, without asking BView; only other properties reach it.
bool BControl::HandleScripting(BMessage* message, const char* property)
{
	BMessage result;
	if (strcmp(property, "Label") == 0) {
		if (message->what == B_GET_PROPERTY) {
			(void)result.AddString("result", fLabel);
			ReplyScripting(message, B_OK, &result);
			return true;
		}
		if (message->what == B_SET_PROPERTY) {
			const char* label = nullptr;
			// Missing or mistyped data leaves the label as it was, yet counts as handled because
			// the error reply has gone out.
			if (message->FindString("data", &label) != B_OK) {
				ReplyScripting(message, B_BAD_VALUE);
				return true;
			}
			SetLabel(label);
			ReplyScripting(message, B_OK);
			return true;
		}
		return false;
	}
	if (strcmp(property, "Value") == 0) {
		if (message->what == B_GET_PROPERTY) {
			(void)result.AddInt32("result", fValue);
			ReplyScripting(message, B_OK, &result);
			return true;
		}
		if (message->what == B_SET_PROPERTY) {
			int32 value = 0;
			if (message->FindInt32("data", &value) != B_OK) {
				ReplyScripting(message, B_BAD_VALUE);
				return true;
			}
			SetValue(value);
			ReplyScripting(message, B_OK);
			return true;
		}
		return false;
	}
	if (strcmp(property, "Enabled") == 0) {
		if (message->what == B_GET_PROPERTY) {
			(void)result.AddBool("result", fEnabled);
			ReplyScripting(message, B_OK, &result);
			return true;
		}
		if (message->what == B_SET_PROPERTY) {
			bool enabled = false;
			if (message->FindBool("data", &enabled) != B_OK) {
				ReplyScripting(message, B_BAD_VALUE);
				return true;
			}
			SetEnabled(enabled);
			ReplyScripting(message, B_OK);
			return true;
		}
		return false;
	}
	// An empty property name addresses the control itself. Click is virtual, so a check box flips
	// first, and its status becomes the reply, such as B_NOT_ALLOWED when disabled.
	if (message->what == B_EXECUTE_PROPERTY && property[0] == 0) {
		ReplyScripting(message, Click());
		return true;
	}
	return BView::HandleScripting(message, property);
}

void BControl::FillSizeQuery(SizeQuery* query) const
{
	BView::FillSizeQuery(query);
}
