#pragma once

// An ordered list of untyped pointers. The list never owns what its items point to.
// Not thread-safe.

#include <vector>

#include "platform/support/SupportDefs.h"

class BList {
public:
	explicit BList(int32 blockSize = 20);
	BList(const BList&) = default;
	BList& operator=(const BList&) = default;
	virtual ~BList() = default;

	bool AddItem(void* item);
	bool AddItem(void* item, int32 index);
	void* RemoveItem(int32 index);
	bool RemoveItem(void* item);

	void* ItemAt(int32 index) const;
	void* LastItem() const { return ItemAt(CountItems() - 1); }
	int32 IndexOf(const void* item) const;
	int32 CountItems() const { return int32(fItems.size()); }
	bool IsEmpty() const { return fItems.empty(); }
	int32 BlockSize() const { return fBlockSize; }

private:
	std::vector<void*> fItems;
	int32 fBlockSize;
};
