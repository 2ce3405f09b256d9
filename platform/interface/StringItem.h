#pragma once

// BStringItem: a list row that shows one line of text. Touched only with its list's window
// locked.

#include "platform/interface/ListItem.h"
#include "platform/support/String.h"

class BStringItem : public BListItem {
public:
	explicit BStringItem(const char* text, uint32 outlineLevel = 0, bool expanded = true);
	~BStringItem() override;

	const char* Text() const { return fText.String(); }
	virtual void SetText(const char* text);

	const char* DisplayText() const override { return fText.String(); }

private:
	BString fText;
};
