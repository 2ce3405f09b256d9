#include "window/FileFilterView.h"

#include <algorithm>

#include "platform/interface/TextControl.h"
#include "platform/interface/TextView.h"
#include "search/FileNameFilter.h"

namespace {

// The field's patterns fit in as many bytes as the search text.
constexpr int32 kMaxPatternBytes = 1000;
// The narrowest the field gets, past its label, and the room between field and message.
constexpr float kMinFieldWidth = 140;
constexpr float kGap = 6;
// Estimated text widths run short of some desktop fonts: the message gets this much more.
constexpr float kMessageSlack = 1.2f;
constexpr rgb_color kMessageColor = {176, 0, 32, 255};

} // namespace

FileFilterView::FileFilterView(BRect frame, uint32 resizingMode, BMessage* modification)
    : BView(frame, "FileFilter", resizingMode, B_WILL_DRAW | B_FRAME_EVENTS)
{
	fField = new BTextControl(Bounds(), "FileFilterText", "Files:", nullptr, nullptr,
	                          B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE);
	fField->TextView()->SetMaxBytes(kMaxPatternBytes);
	fField->SetPlaceholderText("all files");
	fField->SetModificationMessage(modification);
	AddChild(fField);

	fMessage = new BTextView(Bounds(), "FileFilterMessage", Bounds(), B_FOLLOW_RIGHT | B_FOLLOW_TOP,
	                         B_WILL_DRAW);
	fMessage->MakeEditable(false);
	fMessage->SetStylable(true);
}

FileFilterView::~FileFilterView()
{
	if (fMessage->Parent() == nullptr)
		delete fMessage;
}

const char* FileFilterView::Text() const
{
	return fField->Text();
}

void FileFilterView::SetText(const char* text)
{
	fField->SetText(text);
}

void FileFilterView::SetEnabled(bool enabled)
{
	fField->SetEnabled(enabled);
}

bool FileFilterView::CheckPatterns()
{
	FileNameFilter filter;
	BString error;
	if (filter.SetTo(fField->Text(), &error) == B_OK) {
		ClearMessage();
		return true;
	}
	ShowMessage(error.String());
	return false;
}

const char* FileFilterView::Message() const
{
	return fMessage->Parent() != nullptr ? fMessage->Text() : "";
}

void FileFilterView::ShowMessage(const char* text)
{
	fMessage->SetText(text);
	BFont font;
	fMessage->GetFont(&font);
	fMessage->SetFontAndColor(0, fMessage->TextLength(), &font, B_FONT_ALL, &kMessageColor);
	if (fMessage->Parent() == nullptr)
		AddChild(fMessage);
	LayoutChildren();
}

void FileFilterView::ClearMessage()
{
	if (fMessage->Parent() == nullptr)
		return;
	RemoveChild(fMessage);
	LayoutChildren();
}

void FileFilterView::GetPreferredSize(float* width, float* height)
{
	float fieldWidth = 0;
	float fieldHeight = 0;
	fField->GetPreferredSize(&fieldWidth, &fieldHeight);
	BFont font;
	fField->GetFont(&font);
	if (width != nullptr)
		*width = font.StringWidth(fField->Label()) + kMinFieldWidth;
	if (height != nullptr)
		*height = fieldHeight;
}

void FileFilterView::FrameResized(float /*width*/, float /*height*/)
{
	LayoutChildren();
}

// The field takes the width; a message takes what it needs of it at the right, but never
// more than half.
void FileFilterView::LayoutChildren()
{
	BRect bounds = Bounds();
	float messageWidth = 0;
	if (fMessage->Parent() != nullptr) {
		BFont font;
		fMessage->GetFont(&font);
		messageWidth =
		    std::min(font.StringWidth(fMessage->Text()) * kMessageSlack + 8, bounds.Width() * 0.5f);
		fMessage->MoveTo(bounds.right - messageWidth, 0);
		fMessage->ResizeTo(messageWidth, bounds.Height());
		messageWidth += kGap;
	}
	fField->MoveTo(0, 0);
	fField->ResizeTo(bounds.Width() - messageWidth, bounds.Height());
}
