#pragma once

// OutlineView: the widget of a list or outline list. It shows an OutlineModel, keeps its
// expansion and selection in step with the rows the window sends, and reports what the user
// does (selection, invocation by double-click or Enter, expanding and collapsing) through the
// callbacks, never echoing changes that came from the window. Main thread only.

#include <QTreeView>

#include <functional>
#include <utility>
#include <vector>

#include "platform/interface/DisplayConnection.h"

class OutlineModel;

class OutlineView : public QTreeView {
public:
	OutlineView(bool outline, list_view_type type, QWidget* parent);
	~OutlineView() override;

	OutlineModel* Model() const { return fModel; }

	void InsertRows(int32 index, std::deque<DisplayRow> rows);
	void RemoveRows(int32 index, int32 count);
	void ChangeRow(int32 index, const DisplayRow& row);
	// The whole selection, as [first, first + count) ranges of full-list indices.
	void SetSelection(const std::vector<std::pair<int32, int32>>& ranges);
	void SetListType(list_view_type type);
	// The selected rows as full-list indices, in ascending order.
	std::vector<int32> SelectedRows() const;

	std::function<void(const std::vector<int32>&)> onSelection;
	std::function<void(int32)> onInvoke;
	std::function<void(int32, bool)> onExpand;

protected:
	void keyPressEvent(QKeyEvent* event) override;

private:
	void MatchExpansion();
	void UserSelectionChanged();
	void UserExpanded(const QModelIndex& index, bool expanded);

	OutlineModel* fModel;
	bool fApplying = false;
	bool fLayoutDeferred = false;
};
