#pragma once

// ResultSnapshot: a copy of every row of the results list in list order, the line rows under
// collapsed file rows included, made in the window's thread (the window locked) so that a
// saver's thread can write it out while the list goes on changing. Each line of grep is one
// row here: the pieces that the list shows of a long line are joined, and the line end grep
// printed is taken off. After it is made it is only read, by one thread at a time.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/support/SupportDefs.h"

class BListItem;
class GrepListView;

class ResultSnapshot {
public:
	enum class RowKind : uint8 {
		File,  // the path of a file with matches; its lines follow
		Line,  // a line of grep under the file before it: "12:text", or a remark without number
		Error, // an error row's text
	};

	// The rows of the list, walked by full-list index. Window locked.
	static std::unique_ptr<ResultSnapshot> FromList(GrepListView* list);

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
		return std::string_view(fText).substr(size_t(row.offset), row.length);
	}
	// The lines of grep, without the file and error rows.
	size_t CountLines() const { return fLines; }

private:
	struct Row {
		uint64 offset;
		uint32 length;
		RowKind kind;
	};
	void Add(RowKind kind, std::string_view text);
	void AddRow(const BListItem* item);

	std::string fText;
	std::vector<Row> fRows;
	size_t fLines = 0;
};
