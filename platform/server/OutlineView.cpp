#include "platform/server/OutlineView.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <unordered_map>

#include "platform/server/FontMapper.h"
#include "platform/server/MainThread.h"
#include "platform/server/OutlineModel.h"

OutlineView::OutlineView(bool outline, list_view_type type, QWidget* parent)
    : QTreeView(parent), fModel(new OutlineModel(this))
{
	MainThread::AssertCurrent("OutlineView");
	setModel(fModel);
	setHeaderHidden(true);
	// One row height for all rows lets the view skip measuring a million rows.
	setUniformRowHeights(true);
	setRootIsDecorated(outline);
	setItemsExpandable(outline);
	// A double-click invokes the row; the arrows expand and collapse.
	setExpandsOnDoubleClick(false);
	setAllColumnsShowFocus(true);
	setTextElideMode(Qt::ElideRight);
	setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
	setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
	header()->setStretchLastSection(false);
	header()->setSectionResizeMode(QHeaderView::ResizeToContents);
	SetListType(type);

	const QFont font = FontMapper::ListFont();
	QFont bold = QApplication::font();
	bold.setBold(true);
	setFont(font);
	fModel->SetFonts(font, bold);
	if (outline)
		fModel->SetEmphasisIcon(style()->standardIcon(QStyle::SP_FileIcon));

	connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
	        [this](const QItemSelection&, const QItemSelection&) { UserSelectionChanged(); });
	connect(this, &QTreeView::expanded, this,
	        [this](const QModelIndex& index) { UserExpanded(index, true); });
	connect(this, &QTreeView::collapsed, this,
	        [this](const QModelIndex& index) { UserExpanded(index, false); });
	connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
		const int32 row = fModel->FullIndexOf(index);
		if (row >= 0 && onInvoke)
			onInvoke(row);
	});
}

OutlineView::~OutlineView() = default;

void OutlineView::SetListType(list_view_type type)
{
	setSelectionMode(type == B_MULTIPLE_SELECTION_LIST ? QAbstractItemView::ExtendedSelection
	                                                   : QAbstractItemView::SingleSelection);
}

void OutlineView::MatchExpansion()
{
	auto changes = fModel->TakeExpansionChanges();
	if (changes.empty())
		return;
	// With a full layout pending, expanding only records the row; without it every call would
	// lay out the rows below it again.
	if (changes.size() > 1 && !fLayoutDeferred) {
		scheduleDelayedItemsLayout();
		fLayoutDeferred = true;
		QTimer::singleShot(0, this, [this] { fLayoutDeferred = false; });
	}
	fApplying = true;
	for (const auto& [index, expanded] : changes)
		setExpanded(index, expanded);
	fApplying = false;
}

void OutlineView::InsertRows(int32 index, std::deque<DisplayRow> rows)
{
	fApplying = true;
	fModel->InsertRows(index, std::move(rows));
	fApplying = false;
	MatchExpansion();
}

void OutlineView::RemoveRows(int32 index, int32 count)
{
	fApplying = true;
	fModel->RemoveRows(index, count);
	fApplying = false;
	MatchExpansion();
}

void OutlineView::ChangeRow(int32 index, const DisplayRow& row)
{
	fApplying = true;
	fModel->ChangeRow(index, row);
	fApplying = false;
	MatchExpansion();
}

void OutlineView::SetSelection(const std::vector<std::pair<int32, int32>>& ranges)
{
	// Rows of one parent that follow each other become one selection range.
	std::vector<const void*> parents;
	std::unordered_map<const void*, std::vector<int>> rowsOf;
	std::unordered_map<const void*, QModelIndex> parentIndex;
	for (const auto& [first, count] : ranges) {
		for (int32 full = std::max(first, 0); full < first + count && full < fModel->CountRows();
		     full++) {
			const QModelIndex index = fModel->IndexOf(full);
			const QModelIndex parent = index.parent();
			const void* key = parent.internalPointer();
			auto [it, inserted] = rowsOf.try_emplace(key);
			if (inserted) {
				parents.push_back(key);
				parentIndex[key] = parent;
			}
			it->second.push_back(index.row());
		}
	}
	QItemSelection selection;
	for (const void* key : parents) {
		std::vector<int>& rows = rowsOf[key];
		std::sort(rows.begin(), rows.end());
		const QModelIndex parent = parentIndex[key];
		size_t start = 0;
		while (start < rows.size()) {
			size_t end = start + 1;
			while (end < rows.size() && rows[end] == rows[end - 1] + 1)
				end++;
			selection.append(QItemSelectionRange(fModel->index(rows[start], 0, parent),
			                                     fModel->index(rows[end - 1], 0, parent)));
			start = end;
		}
	}
	fApplying = true;
	selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
	fApplying = false;
}

std::vector<int32> OutlineView::SelectedRows() const
{
	std::vector<int32> rows;
	const QItemSelection selection = selectionModel()->selection();
	for (const QItemSelectionRange& range : selection) {
		for (int row = range.top(); row <= range.bottom(); row++) {
			const int32 full = fModel->FullIndexOf(fModel->index(row, 0, range.parent()));
			if (full >= 0)
				rows.push_back(full);
		}
	}
	std::sort(rows.begin(), rows.end());
	rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
	return rows;
}

void OutlineView::UserSelectionChanged()
{
	if (fApplying || !onSelection)
		return;
	onSelection(SelectedRows());
}

void OutlineView::UserExpanded(const QModelIndex& index, bool expanded)
{
	if (fApplying)
		return;
	const int32 row = fModel->FullIndexOf(index);
	if (row < 0)
		return;
	fModel->SetExpandedFlag(row, expanded);
	if (onExpand)
		onExpand(row, expanded);
}

void OutlineView::keyPressEvent(QKeyEvent* event)
{
	if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
	    (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
		const int32 row = fModel->FullIndexOf(currentIndex());
		if (row >= 0 && onInvoke)
			onInvoke(row);
		event->accept();
		return;
	}
	QTreeView::keyPressEvent(event);
}
