/*
 * Sorts the list's rows into files, errors and lines, and copies them in list order into a
 * snapshot. A save can take all rows at once or go in batches, feeding each returned index back in
 * as the next start.
 */
#include "window/ResultListSnapshot.h"

#include <algorithm>
#include <string_view>

#include "actions/ResultSnapshot.h"
#include "window/GrepListView.h"
#include "window/ResultItem.h"
#include "window/ResultLineItem.h"

namespace {

void copy_row(const BListItem* item, ResultSnapshot* snapshot)
{
	auto* row = dynamic_cast<const BStringItem*>(item);
	if (row == nullptr)
		return; // a row without text (a separator) is no result
	if (dynamic_cast<const ResultItem*>(row) != nullptr) {
		snapshot->AddFile(row->Text());
		return;
	}
	// File rows sit at the top level too, so they must be ruled out before this test takes a
	// top-level row for an error.
	if (row->OutlineLevel() == 0) {
		snapshot->AddError(row->Text());
		return;
	}
	std::string_view text(row->Text());
	auto* line = dynamic_cast<const ResultLineItem*>(row);
	// The blank that shows the line's end is not part of the line.
	if (line != nullptr && line->EndsLine() && !text.empty())
		text.remove_suffix(1);
	if (line != nullptr && line->ContinuesLine())
		snapshot->ContinueLine(text);
	else
		snapshot->AddLine(text);
}

} // namespace

std::unique_ptr<ResultSnapshot> snapshot_of_results(GrepListView* list)
{
	auto snapshot = std::make_unique<ResultSnapshot>();
	(void)copy_result_rows(list, 0, list->FullListCountItems(), snapshot.get());
	return snapshot;
}

int32 copy_result_rows(GrepListView* list, int32 from, int32 count, ResultSnapshot* snapshot)
{
	// Stops at the last row: with 10 rows, from 8 and count 5 copy rows 8 and 9 and return 10.
	const int32 end = std::min(list->FullListCountItems(), from + std::max(count, int32(0)));
	snapshot->ReserveRows(size_t(list->FullListCountItems()));
	for (int32 index = from; index < end; index++)
		copy_row(list->FullListItemAt(index), snapshot);
	return std::max(end, from);
}
