/*
 * Keeps one mapping for the copies and the stack, replaces it only when a request outgrows it, and
 * turns the errno value the child left into a status.
 */
#include "platform/kernel/LaunchArea.h"

#include <sys/mman.h>
#include <unistd.h>

LaunchArea::~LaunchArea()
{
	if (fBase != nullptr)
		munmap(fBase, fSize);
}

status_t LaunchArea::Reserve(size_t bytes)
{
	const size_t page = size_t(sysconf(_SC_PAGESIZE));
	const size_t size = (bytes + kStackSize + page - 1) / page * page;
	if (fBase != nullptr && fSize - kStackSize >= bytes)
		return B_OK;
	if (fBase != nullptr)
		munmap(fBase, fSize);
	// Cleared before the new mapping is tried, so that after a failure the destructor does not
	// unmap the old block again.
	fBase = nullptr;
	fSize = 0;
	void* memory =
	    mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
	if (memory == MAP_FAILED)
		return B_NO_MEMORY;
	fBase = static_cast<char*>(memory);
	fSize = size;
	return B_OK;
}

status_t LaunchArea::StartError() const
{
	const int reason = fStepError;
	return reason == 0 ? B_OK : B_FROM_POSIX_ERROR(reason);
}
