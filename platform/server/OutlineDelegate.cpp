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
	const int look = index.data(OutlineModel::LookRole).toInt();
	const int numberDigits = index.data(OutlineModel::NumberRole).toInt();
	if ((look & B_ROW_GAP_ABOVE) != 0) {
		// A thin line across the text's part of the row: the gap between two groups.
		painter->save();
		painter->setPen(option.palette.color(QPalette::Mid));
		painter->drawLine(item.rect.left(), option.rect.top(), option.rect.right(),
		                  option.rect.top());
		painter->restore();
	}
	if (highlights.isEmpty() && (look & B_ROW_DIMMED) == 0 && numberDigits == 0) {
		QStyledItemDelegate::paint(painter, item, index);
		return;
	}
	PaintText(painter, item, highlights, look, numberDigits);
}

void OutlineDelegate::PaintText(QPainter* painter, const QStyleOptionViewItem& item,
                                const QList<int>& highlights, int look, int numberDigits) const
{
	const QWidget* widget = item.widget;
	QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
	const bool selected = (item.state & QStyle::State_Selected) != 0;
	const QPalette::ColorGroup group =
	    (item.state & QStyle::State_Enabled) == 0  ? QPalette::Disabled
	    : (item.state & QStyle::State_Active) != 0 ? QPalette::Active
	                                               : QPalette::Inactive;

	// A numbered row's number goes into its column; the rest of the text follows it.
	const QString number = item.text.left(numberDigits);
	const QString text = item.text.mid(numberDigits);

	// The matches are bold; outside the selection they also sit on a tint of the palette's
	// highlight colour, so that they stand out at a glance without hiding the selection.
	QVector<QTextLayout::FormatRange> formats;
	for (int i = 0; i + 1 < highlights.size(); i += 2) {
		QTextLayout::FormatRange range;
		range.start = highlights[i] - numberDigits;
		range.length = highlights[i + 1];
		if (range.start < 0) {
			range.length += range.start;
			range.start = 0;
		}
		if (range.length <= 0)
			continue;
		range.format.setFontWeight(QFont::Bold);
		if (!selected) {
			QColor tint = item.palette.color(group, QPalette::Highlight);
			tint.setAlpha(70);
			range.format.setBackground(tint);
		}
		formats.append(range);
	}

	QTextLayout layout(text, item.font);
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
	const QPalette::ColorRole role = selected                     ? QPalette::HighlightedText
	                                 : (look & B_ROW_DIMMED) != 0 ? QPalette::PlaceholderText
	                                                              : QPalette::Text;
	painter->setPen(item.palette.color(group, role));
	const qreal top = textRect.top() + (textRect.height() - line.height()) / 2;
	qreal left = textRect.left();
	if (numberDigits > 0) {
		// Digits are of one width in the desktop's fonts: the widest number's digits give the
		// column, and each number stands at its right edge.
		const QFontMetricsF metrics(item.font);
		const qreal column =
		    metrics.horizontalAdvance(QString(std::max(fNumberDigits, numberDigits), u'0'));
		const qreal width = metrics.horizontalAdvance(number);
		painter->setFont(item.font);
		painter->drawText(QPointF(left + column - width, top + line.ascent()), number);
		left += column;
	}
	layout.draw(painter, QPointF(left, top));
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
	// A bold height of 14 gives 20, so the minimum of 22 wins; 18 gives 24.
	size.setHeight(std::max({size.height(), QFontMetrics(bold).height() + 6, 22}));
	return size;
}
