/*
 * Folds row operations into a pending block of inserted rows, turning list indices into block
 * offsets.
 */
#include "platform/interface/DisplayOperations.h"

#include <iterator>

namespace display_op {

bool merge_rows(RowsInsert* block, RowsInsert* insert)
{
	if (block->view != insert->view)
		return false;
	int32 offset = insert->index - block->index;
	// An offset equal to the size appends: a block of 3 rows at 10 takes inserts at 10 to 13.
	if (offset < 0 || offset > int32(block->rows.size()))
		return false;
	block->rows.insert(block->rows.begin() + offset, std::make_move_iterator(insert->rows.begin()),
	                   std::make_move_iterator(insert->rows.end()));
	return true;
}

bool merge_row_change(RowsInsert* block, RowChange* change)
{
	if (block->view != change->view)
		return false;
	int32 offset = change->index - block->index;
	// Index 13 would lie past that block, so the end is excluded here.
	if (offset < 0 || offset >= int32(block->rows.size()))
		return false;
	block->rows[size_t(offset)] = std::move(change->row);
	return true;
}

} // namespace display_op
