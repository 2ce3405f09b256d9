/*
 * Shows a list or outline as a QListView over a flat model, translating between the view's row
 * numbers and the full-list indices that callers and callbacks use. Inserts, removals and changes
 * pass through to the model with fApplying set, so that selection signals they raise are not taken
 * for the user's. Between BeginBatch and EndBatch the width is left alone; EndBatch then works it
 * out once and, after a model reset, restores the selection and the top row. In a long list,
 * appended rows may wait in the model until a timer or another operation releases them. Clicks and
 * keys travel the other way, out through onSelection, onExpand and onInvoke.
 */
#include "platform/server/OutlineView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

#include <algorithm>

#include "platform/server/FontMapper.h"
#include "platform/server/MainThread.h"
#include "platform/server/OutlineDelegate.h"
#include "platform/server/OutlineModel.h"

namespace {

// A list view lays the whole list out again each time rows join it, in time that grows with
// the list: rows streaming in at its end are shown at least a millisecond apart per this many
// rows, and never further apart than the maximum.
constexpr int64 kRowsPerSpacingMs = 10000;
// The cap is reached at 2,000,000 rows, since 2,000,000 / 10,000 = 200.
constexpr int64 kMaxSpacingMs = 200;

} // namespace

OutlineView::OutlineView(bool outline, list_view_type type, QWidget* parent)
    : QListView(parent), fModel(new OutlineModel(this)),
      fDelegate(new OutlineDelegate(outline, this)), fOutline(outline),
      fShowHeldTimer(new QTimer(this))
{
	MainThread::AssertCurrent("OutlineView");
	fShowHeldTimer->setSingleShot(true);
	connect(fShowHeldTimer, &QTimer::timeout, this, [this] { ShowHeldRows(); });
	setModel(fModel);
	setItemDelegate(fDelegate);
	// One row size for all rows lets the view skip measuring a million rows.
	setUniformItemSizes(true);
	setViewMode(QListView::ListMode);
	setMovement(QListView::Static);
	setWrapping(false);
	setTextElideMode(Qt::ElideNone);
	setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
	setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
	setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
	setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
	SetListType(type);

	const QFont font = FontMapper::ListFont();
	QFont bold = QApplication::font();
	bold.setBold(true);
	setFont(font);
	fModel->SetFonts(font, bold);
	if (outline)
		fModel->SetEmphasisIcon(style()->standardIcon(QStyle::SP_FileIcon));

	// Keep the row at the top in view across a reset (all files opened or closed at once).
	fModel->onBeforeBatchReset = [this] {
		// This must run before the reset opens: once the model is stale, FullIndexOf answers -1.
		// It also gives -1 when no row lies at that point, and EndBatch then scrolls nowhere.
		fTopBeforeReset = fModel->FullIndexOf(indexAt(QPoint(1, 1)));
	};
	// setModel installs a new selection model, so this connection has to come after it.
	connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
	        [this](const QItemSelection&, const QItemSelection&) { UserSelectionChanged(); });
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

void OutlineView::SetEmptyText(const QString& text)
{
	if (text == fEmptyText)
		return;
	fEmptyText = text;
	viewport()->update();
}

void OutlineView::paintEvent(QPaintEvent* event)
{
	QListView::paintEvent(event);
	if (fEmptyText.isEmpty() || fModel->rowCount() > 0)
		return;
	// The contents of a scroll area are drawn on its viewport, so the painter opens there and not
	// on the view itself.
	QPainter painter(viewport());
	painter.setPen(palette().color(QPalette::PlaceholderText));
	// Wrapped to the width; in a low list it keeps to the top rather than lose its lines.
	const int margin = fontMetrics().height();
	const QRect area = viewport()->rect().adjusted(margin, 4, -margin, -4);
	const QRect needed =
	    painter.boundingRect(area, Qt::AlignHCenter | Qt::TextWordWrap, fEmptyText);
	const Qt::Alignment vertical =
	    needed.height() <= area.height() ? Qt::AlignVCenter : Qt::AlignTop;
	painter.drawText(area, Qt::AlignHCenter | vertical | Qt::TextWordWrap, fEmptyText);
}

void OutlineView::UpdateContentWidth()
{
	const QFontMetrics metrics(font());
	const int indent = fDelegate->Indentation();
	// The width is an estimate from bytes, not a measured text. With an indent of 20, an outline
	// whose widest row has level 1 and 50 bytes, and an M of 8 pixels, it is 20 + 20 + 28 + 400 =
	// 468.
	const int width = fModel->WidestLevel() * indent + (fOutline ? indent : 0) + 28 +
	                  metrics.horizontalAdvance(QLatin1Char('M')) * fModel->WidestLength();
	fDelegate->SetContentWidth(width);
	if (fDelegate->NumberDigits() != fModel->WidestNumber()) {
		// The numbers' column widens: every line row moves its text.
		fDelegate->SetNumberDigits(fModel->WidestNumber());
		viewport()->update();
	}
}

// Whole-number division makes this 0 below 10,000 rows, which turns holding off for short lists;
// 250,000 rows give 25 ms. Held rows are not in rowCount and do not lengthen the wait.
int64 OutlineView::HoldingSpacingMs() const
{
	return std::min<int64>(fModel->rowCount() / kRowsPerSpacingMs, kMaxSpacingMs);
}

void OutlineView::BeginBatch()
{
	// Batches do not nest: a second begin is ignored, and the first EndBatch closes the batch.
	if (fInBatch)
		return;
	fInBatch = true;
	fModel->SetHolding(HoldingSpacingMs() > 0);
	fModel->BeginBatch();
}

void OutlineView::ScheduleHeldRows()
{
	if (fModel->CountHeldRows() == 0)
		return;
	// If no rows have been shown yet, the full maximum counts as waited, so the first held rows
	// appear at once. Otherwise, with 1,000,000 rows and 30 ms gone, the timer gets 100 - 30 = 70
	// ms. A running timer is not restarted, or a steady stream of rows could put it off again and
	// again.
	const int64 waited = fSinceShown.isValid() ? fSinceShown.elapsed() : kMaxSpacingMs;
	const int64 remaining = HoldingSpacingMs() - waited;
	if (remaining <= 0)
		ShowHeldRows();
	else if (!fShowHeldTimer->isActive())
		fShowHeldTimer->start(int(remaining));
}

void OutlineView::ShowHeldRows()
{
	// Direct calls come here too, so a pending timeout is cancelled before it can fire for rows
	// already shown.
	fShowHeldTimer->stop();
	if (fModel->CountHeldRows() == 0)
		return;
	fApplying = true;
	fModel->ShowHeldRows();
	fApplying = false;
	fSinceShown.start();
	if (!fInBatch)
		UpdateContentWidth();
}

void OutlineView::EndBatch()
{
	if (!fInBatch)
		return;
	fInBatch = false;
	fApplying = true;
	const bool reset = fModel->EndBatch();
	fApplying = false;
	ScheduleHeldRows();
	UpdateContentWidth();
	if (!reset)
		return;
	// The reset emptied Qt's own selection, but fSelection holds full-list ranges and can be
	// applied again.
	SetSelection(fSelection);
	// If the former top row is now hidden, its nearest shown super-row takes its place: row 57
	// under a collapsed row 40 scrolls to row 40.
	int32 anchor = fTopBeforeReset;
	while (anchor >= 0 && !fModel->IsShown(anchor))
		anchor = fModel->ParentOf(anchor);
	if (anchor >= 0)
		scrollTo(fModel->IndexOf(anchor), QAbstractItemView::PositionAtTop);
}

void OutlineView::InsertRows(int32 index, std::deque<DisplayRow> rows)
{
	fApplying = true;
	// Comparing the counts tells whether the rows were held. An append that waits raises the
	// count; an insert elsewhere first releases what was held, so a fall from 30 to 0 restarts the
	// clock.
	const int32 held = fModel->CountHeldRows();
	fModel->InsertRows(index, std::move(rows));
	fApplying = false;
	if (fModel->CountHeldRows() <= held)
		fSinceShown.start(); // the view heard of the rows
	if (!fInBatch)
		UpdateContentWidth();
}

void OutlineView::RemoveRows(int32 index, int32 count)
{
	fApplying = true;
	fModel->RemoveRows(index, count);
	fApplying = false;
	if (!fInBatch)
		UpdateContentWidth();
}

void OutlineView::ChangeRow(int32 index, const DisplayRow& row)
{
	fApplying = true;
	fModel->ChangeRow(index, row);
	fApplying = false;
	if (!fInBatch)
		UpdateContentWidth();
}

void OutlineView::SetSelection(const std::vector<std::pair<int32, int32>>& ranges)
{
	// Rows held back cannot be selected.
	ShowHeldRows();
	// The ranges are kept as given, hidden rows included, so that a later reset can select those
	// that have come into view.
	fSelection = ranges;
	std::vector<int> rows;
	for (const auto& [first, count] : ranges) {
		// Ranges reaching outside the list are cut to it: first -2 with count 5 covers rows 0 to
		// 2. Hidden rows have no model index and are skipped.
		for (int32 full = std::max(first, 0); full < first + count && full < fModel->CountRows();
		     full++) {
			const QModelIndex index = fModel->IndexOf(full);
			if (index.isValid())
				rows.push_back(index.row());
		}
	}
	std::sort(rows.begin(), rows.end());
	QItemSelection selection;
	size_t start = 0;
	// Adjacent view rows are joined to keep the selection small: 3, 4, 5, 9 become the ranges 3 to
	// 5 and 9 to 9.
	while (start < rows.size()) {
		size_t end = start + 1;
		while (end < rows.size() && rows[end] == rows[end - 1] + 1)
			end++;
		selection.append(
		    QItemSelectionRange(fModel->index(rows[start]), fModel->index(rows[end - 1])));
		start = end;
	}
	fApplying = true;
	// With no rows to select, this clears the selection.
	selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
	fApplying = false;
}

std::vector<int32> OutlineView::SelectedRows() const
{
	std::vector<int32> rows;
	const QItemSelection selection = selectionModel()->selection();
	for (const QItemSelectionRange& range : selection) {
		for (int row = range.top(); row <= range.bottom(); row++) {
			const int32 full = fModel->FullIndexOf(fModel->index(row));
			if (full >= 0)
				rows.push_back(full);
		}
	}
	// Qt's ranges come in no promised order, and UserSelectionChanged needs ascending rows to find
	// its runs.
	std::sort(rows.begin(), rows.end());
	rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
	return rows;
}

void OutlineView::UserSelectionChanged()
{
	if (fApplying)
		return;
	const std::vector<int32> rows = SelectedRows();
	fSelection.clear();
	// Runs are stored as first row and count: 2, 3, 4, 8 become (2, 3) and (8, 1). Hidden rows
	// between two selected ones break a run.
	for (int32 row : rows) {
		if (!fSelection.empty() && fSelection.back().first + fSelection.back().second == row)
			fSelection.back().second++;
		else
			fSelection.emplace_back(row, 1);
	}
	if (onSelection)
		onSelection(rows);
}

void OutlineView::ToggleExpanded(int32 index, bool expanded)
{
	if (!fModel->HasChildren(index) || fModel->IsExpanded(index) == expanded)
		return;
	// fApplying stays unset here: when collapsing removes selected rows from view, the smaller
	// selection is reported as the user's own change.
	fModel->SetExpanded(index, expanded);
	UpdateContentWidth();
	if (onExpand)
		onExpand(index, expanded);
}

bool OutlineView::ToggleArrowAt(const QPoint& position)
{
	const QModelIndex index = indexAt(position);
	if (!index.isValid())
		return false;
	if (!fDelegate->ArrowRect(visualRect(index), index).contains(position))
		return false;
	const int32 row = fModel->FullIndexOf(index);
	ToggleExpanded(row, !fModel->IsExpanded(row));
	return true;
}

void OutlineView::mousePressEvent(QMouseEvent* event)
{
	// A press on an arrow stops here, so opening or closing a row leaves the selection and the
	// current row to the model change alone.
	if (event->button() == Qt::LeftButton && ToggleArrowAt(event->position().toPoint())) {
		event->accept();
		return;
	}
	QListView::mousePressEvent(event);
}

void OutlineView::mouseDoubleClickEvent(QMouseEvent* event)
{
	// A quick second click on an arrow toggles again rather than opening the row.
	if (event->button() == Qt::LeftButton && ToggleArrowAt(event->position().toPoint())) {
		event->accept();
		return;
	}
	QListView::mouseDoubleClickEvent(event);
}

void OutlineView::keyPressEvent(QKeyEvent* event)
{
	// Keys on the number pad carry their own modifier; without dropping it, Enter, plus and minus
	// there would fail the NoModifier tests.
	const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
	const int32 row = fModel->FullIndexOf(currentIndex());
	if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
	    modifiers == Qt::NoModifier) {
		if (row >= 0 && onInvoke)
			onInvoke(row);
		event->accept();
		return;
	}
	if (fOutline && row >= 0 && modifiers == Qt::NoModifier) {
		switch (event->key()) {
		case Qt::Key_Right:
		case Qt::Key_Plus:
			if (fModel->HasChildren(row) && !fModel->IsExpanded(row)) {
				ToggleExpanded(row, true);
				event->accept();
				return;
			}
			// Right on an open row or one without sub-rows falls through to the list view's own
			// handling.
			break;
		case Qt::Key_Left:
		case Qt::Key_Minus:
			if (fModel->HasChildren(row) && fModel->IsExpanded(row)) {
				ToggleExpanded(row, false);
				event->accept();
				return;
			}
			// Left on a closed row or one without sub-rows moves to its super-row, which is shown
			// whenever the row itself is; minus does not move.
			if (event->key() == Qt::Key_Left && fModel->ParentOf(row) >= 0) {
				setCurrentIndex(fModel->IndexOf(fModel->ParentOf(row)));
				event->accept();
				return;
			}
			break;
		default:
			break;
		}
	}
	QListView::keyPressEvent(event);
}
