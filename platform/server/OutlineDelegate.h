#pragma once

// OutlineDelegate: paints a row of an OutlineView: indented by its outline level, with the
// expand/collapse arrow of the desktop's style in front of rows that have sub-rows, and with the
// row's highlighted ranges (the matches of a search) in bold. It also says where that arrow is,
// for the view's clicks. Main thread only.

#include <QStyledItemDelegate>

class OutlineDelegate : public QStyledItemDelegate {
public:
	OutlineDelegate(bool outline, QObject* parent);

	void paint(QPainter* painter, const QStyleOptionViewItem& option,
	           const QModelIndex& index) const override;
	QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

	// The arrow's rectangle in a row's rectangle; empty for a row without sub-rows.
	QRect ArrowRect(const QRect& row, const QModelIndex& index) const;
	// The width of the widest row, in pixels, set by the view from the model.
	void SetContentWidth(int width) { fContentWidth = width; }
	int Indentation() const { return fIndent; }

private:
	void PaintHighlighted(QPainter* painter, const QStyleOptionViewItem& item,
	                      const QList<int>& highlights) const;

	bool fOutline;
	int fIndent;
	int fContentWidth = 0;
};
