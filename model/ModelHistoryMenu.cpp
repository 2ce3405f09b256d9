// The History menu's items: the one place where the model meets the interface kit.

#include "model/MessageCodes.h"
#include "model/Model.h"
#include "platform/interface/Menu.h"
#include "platform/interface/MenuItem.h"

void Model::FillHistoryMenu(BMenu* menu) const
{
	if (menu == nullptr)
		return;
	BList* items = LoadHistory();
	// Newest first.
	for (int32 index = items->CountItems() - 1; index >= 0; index--) {
		const BString* text = static_cast<const BString*>(items->ItemAt(index));
		const char* label = text != nullptr ? text->String() : "";
		BMessage* message = new BMessage(MSG_SELECT_HISTORY);
		(void)message->AddString("text", label);
		menu->AddItem(new BMenuItem(label, message));
	}
	FreeHistory(items);
}
