/*
 * Resolves the row's path text once, at construction.
 */
#include "window/ResultItem.h"

#include "platform/storage/Entry.h"
#include "platform/storage/Path.h"

ResultItem::ResultItem(const entry_ref& fileRef) : BStringItem("", 0, false), ref(fileRef)
{
	// Passing false leaves symlinks untraversed, so a link shows its own path.
	BEntry entry(&ref, false);
	BPath path;
	if (entry.GetPath(&path) == B_OK && path.Path() != nullptr)
		SetText(path.Path());
}

ResultItem::~ResultItem() = default;
