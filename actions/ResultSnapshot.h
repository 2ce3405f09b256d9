#pragma once

// ResultSnapshot: a copy of every row of the results list in list order, the line rows under
// collapsed file rows included, filled in the window's thread (the window locked), a slice at
// a time if need be, so that a saver's thread can write it out while the list goes on changing.
// Each line of grep is one row here: the pieces that the list shows of a long line are joined,
// and the line end grep printed is taken off. The texts live in large blocks that never move.
// Once handed to the saver it is only read, by one thread at a time.

#include <string>
#include <string_view>
#include <vector>

#include "platform/support/SupportDefs.h"

class ResultSnapshot {
public:
	enum class RowKind : uint8 {
		File,  // the path of a file with matches; its lines follow
		Line,  // a line of grep under the file before it: "12:text", or a remark without number
		Error, // an error row's text
	};

	// Room for `count` rows in all, so that adding them moves no row.
	void ReserveRows(size_t count) { fRows.reserve(count); }
	void AddFile(std::string_view path);
	void AddLine(std::string_view text);
	// Appends to the last line (a piece that continues it).
	void ContinueLine(std::string_view text);
	void AddError(std::string_view text);

	size_t CountRows() const { return fRows.size(); }
	RowKind KindAt(size_t index) const { return fRows[index].kind; }
	std::string_view TextAt(size_t index) const
	{
		const Row& row = fRows[index];
		return std::string_view(fBlocks[row.block]).substr(row.offset, row.length);
	}
	// The lines of grep, without the file and error rows.
	size_t CountLines() const { return fLines; }

private:
	struct Row {
		uint32 block;
		uint32 offset;
		uint32 length;
		RowKind kind;
	};
	void Add(RowKind kind, std::string_view text);
	// The last block, with room for `bytes` more without moving.
	std::string& BlockWithRoom(size_t bytes);

	std::vector<std::string> fBlocks;
	std::vector<Row> fRows;
	size_t fLines = 0;
};
