/*
 * Replaces what the clipboard holds with one text, changing it only between Lock and Unlock; a
 * failed Lock changes nothing.
 */
#include "actions/ClipboardText.h"

#include "platform/app/Clipboard.h"
#include "platform/app/Message.h"

void copy_text_to_clipboard(const BString& text)
{
	if (!be_clipboard->Lock())
		return;
	(void)be_clipboard->Clear();
	if (BMessage* clip = be_clipboard->Data())
		clip->AddData("text/plain", B_MIME_TYPE, text.String(), text.Length(), true, 1);
	(void)be_clipboard->Commit();
	be_clipboard->Unlock();
}
