/*
 * Hands the caller's message, with the folder added, to the program. Since this code may run
 * inside another process, it looks through that process's loaded images for the one holding
 * process_refs and launches that file; the signature is the fallback.
 */
#include "app/ProcessRefs.h"

#include <cstdint>

#include "AppSignatures.h"
#include "platform/app/Roster.h"
#include "platform/kernel/Image.h"

namespace {

constexpr const char* kSignature = kRummixfinderSignature;

bool segment_contains(const void* start, int32 size, uintptr_t address)
{
	if (start == nullptr)
		return false;
	uintptr_t first = reinterpret_cast<uintptr_t>(start);
	return address >= first && address <= first + uintptr_t(size);
}

// The file of the loaded image whose code or data holds process_refs itself.
bool find_own_image(entry_ref* ref)
{
	// The function's own address serves as the marker: the image whose segment spans it is the one
	// this code was loaded from.
	uintptr_t self = reinterpret_cast<uintptr_t>(&process_refs);
	int32 cookie = 0;
	image_info info;
	while (get_next_image_info(B_CURRENT_TEAM, &cookie, &info) == B_OK) {
		if (segment_contains(info.text, info.text_size, self) ||
		    segment_contains(info.data, info.data_size, self)) {
			return get_ref_for_path(info.name, ref) == B_OK;
		}
	}
	return false;
}

} // namespace

extern "C" void process_refs(entry_ref directory, BMessage* message, void* /*reserved*/)
{
	if (message == nullptr)
		return;
	message->AddRef("dir_ref", &directory);

	entry_ref application;
	if (find_own_image(&application))
		(void)be_roster->Launch(&application, message);
	else
		(void)be_roster->Launch(kSignature, message);
}
