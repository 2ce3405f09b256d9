#include "actions/ResultSnapshot.h"

#include "window/GrepListView.h"
#include "window/ResultItem.h"
#include "window/ResultLineItem.h"

std::unique_ptr<ResultSnapshot> ResultSnapshot::FromList(GrepListView* list)
{
	auto snapshot = std::make_unique<ResultSnapshot>();
	const int32 count = list->FullListCountItems();
	snapshot->fRows.reserve(size_t(count));
	for (int32 index = 0; index < count; index++)
		snapshot->AddRow(list->FullListItemAt(index));
	snapshot->fText.shrink_to_fit();
	return snapshot;
}

void ResultSnapshot::AddRow(const BListItem* item)
{
	auto* row = dynamic_cast<const BStringItem*>(item);
	if (row == nullptr)
		return; // a row without text (a separator) is no result
	if (dynamic_cast<const ResultItem*>(row) != nullptr) {
		AddFile(row->Text());
		return;
	}
	if (row->OutlineLevel() == 0) {
		AddError(row->Text());
		return;
	}
	std::string_view text(row->Text());
	auto* line = dynamic_cast<const ResultLineItem*>(row);
	// The blank that shows the line's end is not part of the line.
	if (line != nullptr && line->EndsLine() && !text.empty())
		text.remove_suffix(1);
	if (line != nullptr && line->ContinuesLine() && !fRows.empty() &&
	    fRows.back().kind == RowKind::Line)
		ContinueLine(text);
	else
		AddLine(text);
}

void ResultSnapshot::Add(RowKind kind, std::string_view text)
{
	fRows.push_back(Row{uint64(fText.size()), uint32(text.size()), kind});
	fText.append(text);
}

void ResultSnapshot::AddFile(std::string_view path)
{
	Add(RowKind::File, path);
}

void ResultSnapshot::AddLine(std::string_view text)
{
	Add(RowKind::Line, text);
	fLines++;
}

void ResultSnapshot::ContinueLine(std::string_view text)
{
	if (fRows.empty() || fRows.back().kind != RowKind::Line) {
		AddLine(text);
		return;
	}
	// The last row's text ends the buffer: the piece goes on where it stops.
	fRows.back().length += uint32(text.size());
	fText.append(text);
}

void ResultSnapshot::AddError(std::string_view text)
{
	Add(RowKind::Error, text);
}
