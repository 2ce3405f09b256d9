/*
 * Keeps the pointers in a vector and answers an index out of range with false or nullptr. Removal
 * by pointer goes through IndexOf, so one call takes out the first match alone.
 */
#include "platform/support/List.h"

#include <algorithm>

BList::BList(int32 blockSize) : fBlockSize(blockSize > 0 ? blockSize : 1)
{
	fItems.reserve(size_t(fBlockSize));
}

bool BList::AddItem(void* item)
{
	// With a block size of 20, adding to 20 items that fill the capacity makes room for at least
	// 40.
	if (fItems.size() == fItems.capacity())
		fItems.reserve(fItems.size() + size_t(fBlockSize));
	fItems.push_back(item);
	return true;
}

bool BList::AddItem(void* item, int32 index)
{
	// An index equal to the count is valid and appends.
	if (index < 0 || index > CountItems())
		return false;
	fItems.insert(fItems.begin() + index, item);
	return true;
}

void* BList::RemoveItem(int32 index)
{
	if (index < 0 || index >= CountItems())
		return nullptr;
	void* item = fItems[size_t(index)];
	fItems.erase(fItems.begin() + index);
	return item;
}

bool BList::RemoveItem(void* item)
{
	int32 index = IndexOf(item);
	if (index < 0)
		return false;
	RemoveItem(index);
	return true;
}

void* BList::ItemAt(int32 index) const
{
	if (index < 0 || index >= CountItems())
		return nullptr;
	return fItems[size_t(index)];
}

int32 BList::IndexOf(const void* item) const
{
	auto found = std::find(fItems.begin(), fItems.end(), item);
	return found == fItems.end() ? -1 : int32(found - fItems.begin());
}
