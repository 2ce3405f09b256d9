#pragma once

// The image walk: the executable and every shared object loaded into this process, with the
// file each came from and where its code and data lie. Any thread may walk; the list is read
// afresh on each call, so a walk sees libraries loaded or unloaded meanwhile.

#include <climits>

#include "platform/support/SupportDefs.h"

typedef int32 image_id;

// The calling process, as a team id for get_next_image_info.
constexpr team_id B_CURRENT_TEAM = 0;

enum image_type {
	B_APP_IMAGE = 1,
	B_LIBRARY_IMAGE,
	B_ADD_ON_IMAGE,
	B_SYSTEM_IMAGE,
};

struct image_info {
	image_id id;
	image_type type;
	// The absolute path of the file ("" for images without one, such as the vDSO).
	char name[PATH_MAX];
	// The executable segment and the writable segment; null and 0 when the image has none.
	void* text;
	void* data;
	int32 text_size;
	int32 data_size;
};

// Fills *info with the image at *cookie (start with 0) and advances the cookie. team is
// B_CURRENT_TEAM or this process's id. B_BAD_TEAM_ID for another team; B_ENTRY_NOT_FOUND past
// the last image.
status_t get_next_image_info(team_id team, int32* cookie, image_info* info);
