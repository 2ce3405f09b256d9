// The list's rows: inserts that follow each other merge into one pending block, which reaches
// its list as one batch; changes, removals and the selection coming back from the window.

#include "platform/server/ServerWindow.h"

#include <algorithm>

#include "platform/server/KitConversions.h"
#include "platform/server/OutlineModel.h"
#include "platform/server/OutlineView.h"

OutlineView* ServerWindow::ListOf(display_id view) const
{
	return dynamic_cast<OutlineView*>(WidgetOf(view));
}

int64 ServerWindow::CountListRows() const
{
	int64 rows = 0;
	for (const auto& [id, entry] : fViews) {
		if (entry.kind == ViewKind::ListView || entry.kind == ViewKind::OutlineListView) {
			if (OutlineView* list = ListOf(id))
				rows += list->Model()->CountRows();
		}
	}
	return rows;
}

void ServerWindow::FlushRows()
{
	if (!fPendingRows)
		return;
	display_op::RowsInsert pending = std::move(*fPendingRows);
	fPendingRows.reset();
	if (OutlineView* list = ListOf(pending.view)) {
		list->BeginBatch();
		list->InsertRows(pending.index, std::move(pending.rows));
	}
}

void ServerWindow::FinishDrain(bool showAll)
{
	FlushRows();
	RefreshDueMnemonics();
	for (const auto& [id, entry] : fViews) {
		if (auto* list = dynamic_cast<OutlineView*>(entry.widget.data())) {
			list->EndBatch();
			if (showAll)
				list->ShowHeldRows();
		}
	}
}

void ServerWindow::Apply(display_op::RowsInsert& insert)
{
	// The rest of the list does not move while rows join the pending block.
	if (fPendingRows && display_op::merge_rows(&*fPendingRows, &insert))
		return;
	FlushRows();
	fPendingRows = std::move(insert);
}

bool ServerWindow::ChangePendingRow(display_op::RowChange& change)
{
	return fPendingRows && display_op::merge_row_change(&*fPendingRows, &change);
}

void ServerWindow::Apply(const display_op::RowsRemove& remove)
{
	if (OutlineView* list = ListOf(remove.view)) {
		list->BeginBatch();
		list->RemoveRows(remove.index, remove.count);
	}
}

void ServerWindow::Apply(const display_op::RowChange& change)
{
	if (OutlineView* list = ListOf(change.view)) {
		list->BeginBatch();
		list->ChangeRow(change.index, change.row);
	}
}

void ServerWindow::Apply(const display_op::ListSelection& selection)
{
	auto it = fViews.find(selection.view);
	OutlineView* list = ListOf(selection.view);
	if (it == fViews.end() || list == nullptr)
		return;
	// As with texts: the selection the user made comes back from the window.
	Selection wanted = to_ranges(selection.ranges);
	auto& posted = it->second.postedSelections;
	auto echo = std::find(posted.begin(), posted.end(), wanted);
	if (echo != posted.end()) {
		posted.erase(posted.begin(), echo + 1);
		return;
	}
	posted.clear();
	list->SetSelection(selection.ranges);
}
