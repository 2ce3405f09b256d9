#pragma once

// ResultItem: the row of the results list that stands for one file in which grep found lines.
// It shows the file's absolute path and keeps the file's entry_ref for the result actions.
// Owned by the list it is in; touched only with the list's window locked.

#include "platform/interface/StringItem.h"
#include "platform/storage/EntryRef.h"

class ResultItem : public BStringItem {
public:
	explicit ResultItem(const entry_ref& fileRef);
	~ResultItem() override;

	entry_ref ref;
};
