#pragma once

// Copying the rows of the results list into a ResultSnapshot, for a save: each file row as a
// file, each line row as a line of grep (a piece that continues the line above joined to it,
// the blank that shows the line's end taken off), each other row with text as an error, in
// full-list order, the lines under collapsed file rows included. Window locked.

#include <memory>

#include "platform/support/SupportDefs.h"

class GrepListView;
class ResultSnapshot;

// All the rows of the list.
std::unique_ptr<ResultSnapshot> snapshot_of_results(GrepListView* list);
// Copies up to `count` rows of the list from full-list index `from` on, and returns the index
// to go on from (the list's row count once every row is copied). The list must hold the same
// rows before `from` as when the copy began.
int32 copy_result_rows(GrepListView* list, int32 from, int32 count, ResultSnapshot* snapshot);
