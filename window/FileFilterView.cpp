#include "window/FileFilterView.h"

#include "platform/interface/TextControl.h"
#include "platform/interface/TextView.h"
#include "search/FileNameFilter.h"

namespace {

// The field's patterns fit in as many bytes as the search text.
constexpr int32 kMaxPatternBytes = 1000;
// The narrowest the field gets, past its label.
constexpr float kMinFieldWidth = 140;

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
}

FileFilterView::~FileFilterView() = default;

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
		fMessage = "";
		return true;
	}
	fMessage = error;
	return false;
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

// The field fills the view, whose height is the field's own preferred height.
void FileFilterView::FrameResized(float /*width*/, float /*height*/)
{
	fField->MoveTo(0, 0);
	fField->ResizeTo(Bounds().Width(), Bounds().Height());
}
