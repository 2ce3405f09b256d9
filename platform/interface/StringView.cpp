/*
 * Keeps the text shown and the text last announced apart, recording a display operation for each.
 * After SetText("50%") and then SetText("Done", true), both texts were shown but only "Done" was
 * announced.
 */
#include "platform/interface/StringView.h"

#include <cstring>

#include "platform/app/Message.h"

BStringView::BStringView(BRect frame, const char* name, const char* text, uint32 resizingMode,
                         uint32 flags)
    : BView(frame, name, resizingMode, flags), fText(text)
{
}

BStringView::~BStringView() = default;

void BStringView::SetText(const char* text, bool announce)
{
	AssertLocked();
	BString newText(text);
	if (newText != fText) {
		fText = newText;
		RecordOp(display_op::ViewLabel{DisplayId(), fText});
	}
	if (!announce)
		return;
	// Reached even when the shown text did not change, so the same text can be announced again.
	fAnnounced = fText;
	RecordOp(display_op::ViewAnnounce{DisplayId(), fAnnounced});
}

void BStringView::DescribeState(ViewState* state) const
{
	BView::DescribeState(state);
	state->label = fText;
	state->text = fAnnounced;
}

void BStringView::FallbackPreferredSize(float* width, float* height)
{
	BFont font;
	GetFont(&font);
	*width = font.StringWidth(fText.String());
	*height = font.Size() + 4;
}

bool BStringView::HandleScripting(BMessage* message, const char* property)
{
	// Requests other than reading "Text" go to the base class, so the text cannot be set here.
	if (strcmp(property, "Text") != 0 || message->what != B_GET_PROPERTY)
		return BView::HandleScripting(message, property);
	BMessage result;
	(void)result.AddString("result", fText.String());
	ReplyScripting(message, B_OK, &result);
	return true;
}
