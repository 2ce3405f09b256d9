#include "platform/server/OutlineDelegate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTextLayout>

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
		indent += fIndent;
	}
	item.rect.setLeft(option.rect.left() + indent);
	const QList<int> highlights = index.data(OutlineModel::HighlightsRole).value<QList<int>>();
	if (highlights.isEmpty()) {
		QStyledItemDelegate::paint(painter, item, index);
		return;
	}
	PaintHighlighted(painter, item, highlights);
}

void OutlineDelegate::PaintHighlighted(QPainter* painter, const QStyleOptionViewItem& item,
                                       const QList<int>& highlights) const
{
	const QWidget* widget = item.widget;
	QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
	const bool selected = (item.state & QStyle::State_Selected) != 0;
	const QPalette::ColorGroup group =
	    (item.state & QStyle::State_Enabled) == 0  ? QPalette::Disabled
	    : (item.state & QStyle::State_Active) != 0 ? QPalette::Active
	                                               : QPalette::Inactive;

	// The matches are bold; outside the selection they also sit on a tint of the palette's
	// highlight colour, so that they stand out at a glance without hiding the selection.
	QVector<QTextLayout::FormatRange> formats;
	for (int i = 0; i + 1 < highlights.size(); i += 2) {
		QTextLayout::FormatRange range;
		range.start = highlights[i];
		range.length = highlights[i + 1];
		range.format.setFontWeight(QFont::Bold);
		if (!selected) {
			QColor tint = item.palette.color(group, QPalette::Highlight);
			tint.setAlpha(70);
			range.format.setBackground(tint);
		}
		formats.append(range);
	}

	QTextLayout layout(item.text, item.font);
	QTextOption textOption;
	textOption.setWrapMode(QTextOption::NoWrap);
	layout.setTextOption(textOption);
	layout.setFormats(formats);
	layout.beginLayout();
	QTextLine line = layout.createLine();
	layout.endLayout();
	if (!line.isValid())
		return;

	QStyleOptionViewItem textItem = item;
	textItem.icon = QIcon();
	QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &textItem, widget);
	const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
	textRect.adjust(margin, 0, -margin, 0);

	painter->save();
	painter->setClipRect(textRect);
	painter->setPen(
	    item.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
	const qreal top = textRect.top() + (textRect.height() - line.height()) / 2;
	layout.draw(painter, QPointF(textRect.left(), top));
	painter->restore();
}

QSize OutlineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
	QSize size = QStyledItemDelegate::sizeHint(option, index);
	// All rows are one size (the view asks once); wide enough for the widest row.
	size.setWidth(std::max(size.width(), fContentWidth));
	// Tall enough for the bold file rows and their icons as well as for the lines.
	QFont bold = QApplication::font();
	bold.setBold(true);
	size.setHeight(std::max({size.height(), QFontMetrics(bold).height() + 6, 22}));
	return size;
}
