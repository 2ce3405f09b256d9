#pragma once

// OutlineDelegate: paints a row of an OutlineView: indented by its outline level, with the
// expand/collapse arrow of the desktop's style in front of rows that have sub-rows, and with the
// row's highlighted ranges (the matches of a search) in bold. A numbered row shows its number
// right-aligned in a column as wide as the list's widest number, a dimmed row is in the
// palette's dimmed text colour, and a row with a gap above has a thin line at its top. It also
// says where that arrow is, for the view's clicks. Main thread only.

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
	// The digits of the widest number of the list's numbered rows, set by the view.
	int NumberDigits() const { return fNumberDigits; }
	void SetNumberDigits(int digits) { fNumberDigits = digits; }

private:
	// Paints the text of a row whose look or highlights the plain item painting cannot show.
	void PaintText(QPainter* painter, const QStyleOptionViewItem& item,
	               const QList<int>& highlights, int look, int numberDigits) const;

	bool fOutline;
	int fIndent;
	int fContentWidth = 0;
	int fNumberDigits = 0;
};
