#pragma once

// BMenuBar: the menu across the top of a window; its items open the menus. With resize-to-fit
// it takes its preferred height and, following both edges, its window's width. Made the
// window's key menu bar, its items' shortcuts work while the window is active. Touched only with
// its window locked.

#include "platform/interface/Menu.h"

class BMenuBar : public BMenu {
public:
	BMenuBar(BRect frame, const char* name,
	         uint32 resizingMode = B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
	         menu_layout layout = B_ITEMS_IN_ROW, bool resizeToFit = true);
	~BMenuBar() override;

	bool IsResizeToFit() const { return fResizeToFit; }

	void AttachedToWindow() override;
	ViewKind Kind() const override { return ViewKind::MenuBar; }

protected:
	void FallbackPreferredSize(float* width, float* height) override;
	void FillSizeQuery(SizeQuery* query) const override;
	void DescribeTree(std::vector<DisplayOp>* ops, int32 index) const override;

private:
	bool fResizeToFit;
};
