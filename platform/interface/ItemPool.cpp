#include "platform/interface/ItemPool.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define ITEM_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ITEM_POOL_ASAN 1
#endif
#endif
#ifdef ITEM_POOL_ASAN
#include <sanitizer/asan_interface.h>
#define POOL_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define POOL_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define POOL_POISON(address, size) ((void)(address), (void)(size))
#define POOL_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace {

constexpr size_t kAlignment = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
// Each row is preceded by the block it lies in (nullptr for a row allocated apart), in the word
// right before it.
constexpr size_t kHeader = sizeof(void*);
static_assert(kHeader <= kAlignment);

std::atomic<int64_t> sBlocks{0};

struct Block {
	// The rows in it, and one more while a thread still fills it.
	std::atomic<int64_t> users{1};
	char* data;
};

void drop(Block* block)
{
	if (block->users.fetch_sub(1, std::memory_order_acq_rel) != 1)
		return;
	POOL_UNPOISON(block->data, ItemPool::kBlockSize);
	std::free(block->data);
	delete block;
	sBlocks.fetch_sub(1, std::memory_order_relaxed);
}

size_t round_up(size_t size)
{
	return (size + kAlignment - 1) / kAlignment * kAlignment;
}

// The block a thread fills; released when the thread ends.
class Filler {
public:
	~Filler()
	{
		if (fBlock != nullptr)
			drop(fBlock);
		fBlock = nullptr;
		fLeft = 0;
	}

	void* Carve(size_t size)
	{
		// The header sits in the slot's last word before the row, the row at an aligned address.
		const size_t slot = round_up(size + kHeader);
		if (fBlock == nullptr || slot > fLeft) {
			if (!Renew())
				return nullptr;
		}
		char* row = fNext + kAlignment;
		fNext += slot;
		fLeft -= slot;
		fBlock->users.fetch_add(1, std::memory_order_relaxed);
		POOL_UNPOISON(row - kHeader, size + kHeader);
		*reinterpret_cast<Block**>(row - kHeader) = fBlock;
		return row;
	}

private:
	bool Renew()
	{
		char* data = static_cast<char*>(std::aligned_alloc(kAlignment, ItemPool::kBlockSize));
		if (data == nullptr)
			return false;
		if (fBlock != nullptr)
			drop(fBlock);
		fBlock = new Block;
		fBlock->data = data;
		sBlocks.fetch_add(1, std::memory_order_relaxed);
		POOL_POISON(data, ItemPool::kBlockSize);
		// The first row starts one alignment in: its header goes in the word before.
		fNext = data;
		fLeft = ItemPool::kBlockSize - kAlignment;
		return true;
	}

	Block* fBlock = nullptr;
	char* fNext = nullptr; // the next row goes kAlignment past this
	size_t fLeft = 0;
};

thread_local Filler tFiller;

} // namespace

void* ItemPool::Allocate(size_t size)
{
	if (size <= kLargestPooled) {
		if (void* row = tFiller.Carve(size))
			return row;
	}
	char* memory = static_cast<char*>(::operator new(size + kAlignment));
	char* row = memory + kAlignment;
	*reinterpret_cast<Block**>(row - kHeader) = nullptr;
	return row;
}

void ItemPool::Release(void* memory, size_t size)
{
	if (memory == nullptr)
		return;
	char* row = static_cast<char*>(memory);
	Block* block = *reinterpret_cast<Block**>(row - kHeader);
	if (block == nullptr) {
		::operator delete(row - kAlignment);
		return;
	}
	POOL_POISON(row - kHeader, size + kHeader);
	drop(block);
}

int64_t ItemPool::CountBlocks()
{
	return sBlocks.load(std::memory_order_relaxed);
}
