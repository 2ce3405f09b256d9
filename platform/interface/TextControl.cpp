/*
 * Wraps an embedded, single-line BTextView so that the display sees one control. The text view
 * holds the text, selection, byte limit and editable state; the control copies them into its own
 * description, since DescribeTree skips embedded children. Changes come back through the fOnChange
 * callback, which posts the modification message if one is set. Scripted text takes the same path
 * as typed text.
 */
#include "platform/interface/TextControl.h"

#include <cstring>

#include "platform/interface/Window.h"

namespace {

constexpr float kVerticalPadding = 10.0f;

} // namespace

BTextControl::BTextControl(BRect frame, const char* name, const char* label, const char* text,
                           BMessage* message, uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags)
{
	BRect bounds = Bounds();
	fText = new BTextView(bounds, "_input_", bounds.InsetByCopy(2, 2), B_FOLLOW_ALL_SIDES,
	                      B_WILL_DRAW | B_NAVIGABLE);
	// Embedded must be set before AddChild, which creates no display view for an embedded child.
	// Single-line must be set before SetText, or the initial text would keep all its lines.
	fText->SetEmbedded(true);
	fText->SetSingleLine(true);
	fText->SetText(text);
	// Installed after the initial text, so construction itself reports no change.
	fText->fOnChange = [this]() { TextViewChanged(); };
	AddChild(fText);
}

BTextControl::~BTextControl()
{
	// The text view is a child, deleted later by ~BView when this class's members are already
	// gone. Clearing the callback keeps it from calling into them.
	fText->fOnChange = nullptr;
}

void BTextControl::SetText(const char* text)
{
	fText->SetText(text);
}

void BTextControl::SetModificationMessage(BMessage* message)
{
	fModificationMessage.reset(message);
}

void BTextControl::SetEnabled(bool enabled)
{
	BControl::SetEnabled(enabled);
	// Set directly rather than through MakeEditable, so no TextEditable operation is recorded
	// here.
	fText->fEditable = enabled;
}

void BTextControl::MakeFocus(bool focus)
{
	fText->MakeFocus(focus);
}

bool BTextControl::IsFocus() const
{
	return fText->IsFocus();
}

void BTextControl::DescribeState(ViewState* state) const
{
	BControl::DescribeState(state);
	state->text = fText->fText;
	state->maxBytes = fText->fMaxBytes;
	state->editable = fText->fEditable;
	state->selectionStart = fText->fSelStart;
	state->selectionEnd = fText->fSelEnd;
	state->placeholder = fPlaceholder;
}

void BTextControl::FallbackPreferredSize(float* width, float* height)
{
	// The width stays as it is and only the height follows the font: size 12 gives 12 + 10 = 22.
	BFont font;
	GetFont(&font);
	*width = Frame().Width();
	*height = font.Size() + kVerticalPadding;
}

bool BTextControl::HandleScripting(BMessage* message, const char* property)
{
	if (strcmp(property, "Text") != 0)
		return BControl::HandleScripting(message, property);
	if (message->what == B_GET_PROPERTY) {
		BMessage result;
		(void)result.AddString("result", Text());
		ReplyScripting(message, B_OK, &result);
		return true;
	}
	if (message->what == B_SET_PROPERTY) {
		const char* text = nullptr;
		if (message->FindString("data", &text) != B_OK) {
			ReplyScripting(message, B_BAD_VALUE);
			return true;
		}
		// Checked before anything is changed, so a disabled control keeps its text and the sender
		// gets B_NOT_ALLOWED.
		if (!IsEnabled()) {
			ReplyScripting(message, B_NOT_ALLOWED);
			return true;
		}
		// Like typing: the byte limit applies, and the display is told the result.
		fText->ApplyTypedText(text);
		RecordOp(display_op::TextChange{DisplayId(), fText->fText});
		ReplyScripting(message, B_OK);
		return true;
	}
	// Other commands on "Text" are left unhandled, which makes MessageReceived answer with
	// B_BAD_SCRIPT_SYNTAX.
	return false;
}

void BTextControl::TextViewChanged()
{
	if (fModificationMessage != nullptr)
		(void)BInvoker::Invoke(fModificationMessage.get());
}
