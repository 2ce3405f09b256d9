/*
 * Reports one loaded image per call by walking the loader's object list from its start to the
 * position in the caller's cookie, which is the only state kept between calls.
 */
#include "platform/kernel/Image.h"

#include <link.h>
#include <unistd.h>

#include <cstring>

namespace {

struct ImageSearch {
	int32 wanted;
	int32 index = 0;
	bool found = false;
	image_info* info;
};

// The first matching segment wins: once *start is set, later ones are ignored. The size is capped
// at INT32_MAX to fit its field.
void set_segment(const dl_phdr_info* object, const ElfW(Phdr) & header, void** start, int32* size)
{
	if (*start != nullptr)
		return;
	*start = reinterpret_cast<void*>(object->dlpi_addr + header.p_vaddr);
	*size = header.p_memsz > size_t(INT32_MAX) ? INT32_MAX : int32(header.p_memsz);
}

int visit_image(dl_phdr_info* object, size_t, void* data)
{
	auto* search = static_cast<ImageSearch*>(data);
	// Returning 0 continues the walk and non-zero ends it: with wanted 2, objects 0 and 1 are
	// passed over and the third is reported with id 3.
	if (search->index++ != search->wanted)
		return 0;

	image_info* info = search->info;
	memset(info, 0, sizeof(*info));
	info->id = search->wanted + 1;
	// The loader lists the executable first, with an empty name.
	info->type = search->wanted == 0 ? B_APP_IMAGE : B_LIBRARY_IMAGE;
	const char* name = object->dlpi_name != nullptr ? object->dlpi_name : "";
	if (search->wanted == 0 && name[0] == '\0') {
		// readlink writes no terminator, so one byte is held back for it; a failure (-1) leaves an
		// empty name.
		ssize_t length = readlink("/proc/self/exe", info->name, sizeof(info->name) - 1);
		info->name[length > 0 ? length : 0] = '\0';
	} else {
		strncpy(info->name, name, sizeof(info->name) - 1);
	}

	for (int i = 0; i < object->dlpi_phnum; i++) {
		const ElfW(Phdr)& header = object->dlpi_phdr[i];
		if (header.p_type != PT_LOAD)
			continue;
		if ((header.p_flags & PF_X) != 0)
			set_segment(object, header, &info->text, &info->text_size);
		else if ((header.p_flags & PF_W) != 0)
			set_segment(object, header, &info->data, &info->data_size);
	}
	search->found = true;
	return 1;
}

} // namespace

status_t get_next_image_info(team_id team, int32* cookie, image_info* info)
{
	if (cookie == nullptr || info == nullptr || *cookie < 0)
		return B_BAD_VALUE;
	if (team != B_CURRENT_TEAM && team != team_id(getpid()))
		return B_BAD_TEAM_ID;
	ImageSearch search{*cookie, 0, false, info};
	dl_iterate_phdr(visit_image, &search);
	if (!search.found)
		return B_ENTRY_NOT_FOUND;
	++*cookie;
	return B_OK;
}
