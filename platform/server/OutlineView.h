#pragma once

// OutlineView: the widget of a list or outline list. A flat list view over an OutlineModel
// (cheap to lay out with a million rows) that draws the outline itself: rows indented by level,
// arrows that expand and collapse. It keeps its selection in step with the rows the window
// sends and reports what the user does (selection, invocation by double-click or Enter,
// expanding and collapsing) through the callbacks, never echoing changes that came from the
// window. Main thread only.

#include <QElapsedTimer>
#include <QListView>

#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "platform/interface/DisplayConnection.h"

class OutlineDelegate;
class OutlineModel;
class QTimer;

class OutlineView : public QListView {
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
	// Changes of one drain: opened by the first, closed at the end of the drain.
	void BeginBatch();
	void EndBatch();
	// Shows the rows held back at the end of a long list now, rather than when they are due.
	void ShowHeldRows();

	// The hint shown, greyed and centred, while the list has no rows.
	void SetEmptyText(const QString& text);
	QString EmptyText() const { return fEmptyText; }

	// The user's expanding or collapsing of a row (also what the arrows do).
	void ToggleExpanded(int32 index, bool expanded);

	std::function<void(const std::vector<int32>&)> onSelection;
	std::function<void(int32)> onInvoke;
	std::function<void(int32, bool)> onExpand;

protected:
	void keyPressEvent(QKeyEvent* event) override;
	void mousePressEvent(QMouseEvent* event) override;
	void mouseDoubleClickEvent(QMouseEvent* event) override;
	void paintEvent(QPaintEvent* event) override;

private:
	bool ToggleArrowAt(const QPoint& position);
	// How long rows appended to the list wait at least since it last grew: none while it is
	// short.
	int64 HoldingSpacingMs() const;
	void ScheduleHeldRows();
	void UpdateContentWidth();
	void UserSelectionChanged();

	OutlineModel* fModel;
	OutlineDelegate* fDelegate;
	bool fOutline;
	bool fApplying = false;
	bool fInBatch = false;
	int32 fTopBeforeReset = -1;
	QTimer* fShowHeldTimer;
	QElapsedTimer fSinceShown;
	std::vector<std::pair<int32, int32>> fSelection;
	QString fEmptyText;
};
