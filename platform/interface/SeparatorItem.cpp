#include "platform/interface/SeparatorItem.h"

BSeparatorItem::BSeparatorItem() : BMenuItem("", nullptr)
{
	BMenuItem::SetEnabled(false);
}

BSeparatorItem::~BSeparatorItem() = default;

void BSeparatorItem::SetEnabled(bool)
{
	// A separator can never be chosen.
}

status_t BSeparatorItem::Invoke(BMessage*)
{
	return B_NOT_ALLOWED;
}
