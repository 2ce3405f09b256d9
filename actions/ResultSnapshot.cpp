#include "actions/ResultSnapshot.h"

#include <algorithm>

namespace {

// Large enough that a million rows take a few dozen blocks, small enough that a new one costs
// nothing noticeable.
constexpr size_t kBlockSize = 4 * 1024 * 1024;

} // namespace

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
