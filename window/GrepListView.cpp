/*
 * Sets up an outline list with multiple selection that resizes with its parent.
 */
#include "window/GrepListView.h"

GrepListView::GrepListView()
    : BOutlineListView(BRect(0, 0, 40, 80), "SearchResults", B_MULTIPLE_SELECTION_LIST,
                       B_FOLLOW_ALL_SIDES, B_WILL_DRAW | B_NAVIGABLE)
{
}

GrepListView::~GrepListView() = default;
