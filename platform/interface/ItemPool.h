#pragma once

// ItemPool: the memory of list rows (BStringItem and the classes made from it). A list may hold
// a million rows, made one after another and mostly released all together (a new search, the
// window closing): carved from large blocks, a row costs no allocation of its own, and releasing
// a million of them touches a counter each rather than the allocator's bins. A block goes back
// as a whole once its last row is gone (a block holds rows of one thread's making, while it
// made them; any thread may release them). Rows too large for a block are allocated apart.

#include <cstddef>
#include <cstdint>

class ItemPool {
public:
	// Memory for a row of the size, aligned as operator new aligns it; fails as operator new
	// does.
	static void* Allocate(size_t size);
	// Memory from Allocate; size is what was asked for (for the sanitizer's bookkeeping).
	static void Release(void* memory, size_t size);

	// How many blocks hold rows, or are being filled, in the whole process.
	static int64_t CountBlocks();

	static constexpr size_t kBlockSize = size_t(1) << 20;
	// Larger rows (a row of a very long text) are allocated apart.
	static constexpr size_t kLargestPooled = 16 * 1024;
};
