/*
 * Draws the rows of a flat list so that they look like a tree: first the selection panel over the
 * full width, then the arrow, then text and icon moved right by the indent. Level, sub-rows and
 * expansion come from the OutlineModel roles. Painting takes the arrow's place from ArrowRect, so
 * what is drawn and what is reported to callers agree.
 */
#include "platform/server/OutlineDelegate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

#include "platform/server/OutlineModel.h"

OutlineDelegate::OutlineDelegate(bool outline, QObject* parent)
    : QStyledItemDelegate(parent), fOutline(outline), fIndent(20)
{
}

QRect OutlineDelegate::ArrowRect(const QRect& row, const QModelIndex& index) const
{
	if (!fOutline || !index.data(OutlineModel::HasChildrenRole).toBool())
		return QRect();
	const int level = index.data(OutlineModel::LevelRole).toInt();
	// With an indent of 20, a level-2 arrow cell starts 40 pixels into the row and is 20 wide.
	return QRect(row.left() + level * fIndent, row.top(), fIndent, row.height());
}

void OutlineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const
{
	QStyleOptionViewItem item = option;
	initStyleOption(&item, index);
	const QWidget* widget = option.widget;
	QStyle* style = widget != nullptr ? widget->style() : QApplication::style();

	// The selection covers the whole row, the indent included.
	QStyleOptionViewItem panel = item;
	// Just the background is drawn here; the base class paints text and icon at the end.
	panel.text.clear();
	panel.icon = QIcon();
	style->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter, widget);

	const int level = index.data(OutlineModel::LevelRole).toInt();
	int indent = level * fIndent;
	if (fOutline) {
		const QRect arrow = ArrowRect(option.rect, index);
		if (!arrow.isEmpty()) {
			QStyleOption branch;
			branch.rect = arrow;
			branch.palette = option.palette;
			branch.state = QStyle::State_Children | QStyle::State_Item;
			if (index.data(OutlineModel::ExpandedRole).toBool())
				branch.state |= QStyle::State_Open;
			if (option.state & QStyle::State_Enabled)
				branch.state |= QStyle::State_Enabled;
			style->drawPrimitive(QStyle::PE_IndicatorBranch, &branch, painter, widget);
		}
		// An outline row reserves the arrow cell even without an arrow, so that siblings line up:
		// level 1 gives 20 + 20 = 40.
		indent += fIndent;
	}
	item.rect.setLeft(option.rect.left() + indent);
	QStyledItemDelegate::paint(painter, item, index);
}

QSize OutlineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
	QSize size = QStyledItemDelegate::sizeHint(option, index);
	// All rows are one size (the view asks once); wide enough for the widest row.
	size.setWidth(std::max(size.width(), fContentWidth));
	// Tall enough for the bold file rows and their icons as well as for the lines.
	QFont bold = QApplication::font();
	bold.setBold(true);
	// A bold height of 14 gives 20, so the minimum of 22 wins; 18 gives 24.
	size.setHeight(std::max({size.height(), QFontMetrics(bold).height() + 6, 22}));
	return size;
}
