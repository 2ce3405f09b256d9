#pragma once

// GrepListView: the search window's results list, an outline list of file rows with their
// matching lines beneath. It only fixes the list's construction arguments. Owned by the
// window's view tree; touched only with the window locked.

#include "platform/interface/OutlineListView.h"

class GrepListView : public BOutlineListView {
public:
	GrepListView();
	~GrepListView() override;
};
