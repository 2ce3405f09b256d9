#include "platform/interface/ListItem.h"

#include "platform/interface/ListView.h"

BListItem::BListItem(uint32 outlineLevel, bool expanded) : fLevel(outlineLevel), fExpanded(expanded)
{
}

BListItem::~BListItem()
{
	// A row deleted while still in a list leaves it rather than dangle there.
	if (fOwner != nullptr)
		fOwner->ItemDeleted(this);
}

void BListItem::SetExpanded(bool expanded)
{
	if (expanded == fExpanded)
		return;
	fExpanded = expanded;
	if (fOwner != nullptr)
		fOwner->ItemExpandedChanged(this);
}

void BListItem::SetLook(uint8 look)
{
	if (look == fLook)
		return;
	fLook = look;
	Changed();
}

void BListItem::Changed()
{
	if (fOwner != nullptr)
		fOwner->ItemChanged(this);
}
