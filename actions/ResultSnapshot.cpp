#include "actions/ResultSnapshot.h"

#include <algorithm>

#include "window/GrepListView.h"
#include "window/ResultItem.h"
#include "window/ResultLineItem.h"

namespace {

// Large enough that a million rows take a few dozen blocks, small enough that a new one costs
// nothing noticeable.
constexpr size_t kBlockSize = 4 * 1024 * 1024;

} // namespace

std::unique_ptr<ResultSnapshot> ResultSnapshot::FromList(GrepListView* list)
{
	auto snapshot = std::make_unique<ResultSnapshot>();
	(void)snapshot->CopyRows(list, 0, list->FullListCountItems());
	return snapshot;
}

int32 ResultSnapshot::CopyRows(GrepListView* list, int32 from, int32 count)
{
	const int32 end = std::min(list->FullListCountItems(), from + std::max(count, int32(0)));
	fRows.reserve(size_t(list->FullListCountItems()));
	for (int32 index = from; index < end; index++)
		AddRow(list->FullListItemAt(index));
	return std::max(end, from);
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
	if (line != nullptr && line->ContinuesLine())
		ContinueLine(text);
	else
		AddLine(text);
}

std::string& ResultSnapshot::BlockWithRoom(size_t bytes)
{
	if (fBlocks.empty() || fBlocks.back().capacity() - fBlocks.back().size() < bytes) {
		fBlocks.emplace_back();
		fBlocks.back().reserve(std::max(kBlockSize, bytes));
	}
	return fBlocks.back();
}

void ResultSnapshot::Add(RowKind kind, std::string_view text)
{
	std::string& block = BlockWithRoom(text.size());
	fRows.push_back(
	    Row{uint32(fBlocks.size() - 1), uint32(block.size()), uint32(text.size()), kind});
	block.append(text);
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
	// The last row's text ends the last block: the piece goes on where it stops, in a new
	// block with the line's beginning when this one is full.
	Row& row = fRows.back();
	std::string& block = fBlocks[row.block];
	if (block.capacity() - block.size() < text.size()) {
		const std::string start = block.substr(row.offset, row.length);
		block.resize(row.offset);
		std::string& next = BlockWithRoom(start.size() + text.size());
		row.block = uint32(fBlocks.size() - 1);
		row.offset = uint32(next.size());
		next.append(start);
	}
	fBlocks[row.block].append(text);
	row.length += uint32(text.size());
}

void ResultSnapshot::AddError(std::string_view text)
{
	Add(RowKind::Error, text);
}
