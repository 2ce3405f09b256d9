#pragma once

// BSeparatorItem: a line between the items of a menu. It cannot be chosen. Owned by its menu.

#include "platform/interface/MenuItem.h"

class BSeparatorItem : public BMenuItem {
public:
	BSeparatorItem();
	~BSeparatorItem() override;

	void SetEnabled(bool enabled) override;
	bool IsSeparator() const override { return true; }
	status_t Invoke(BMessage* message = nullptr) override;
};
