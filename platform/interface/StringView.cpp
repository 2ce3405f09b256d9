#include "platform/interface/StringView.h"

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
