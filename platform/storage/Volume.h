#pragma once

// BVolume: a mounted volume. Callers pass one to find_directory to choose where a folder lives;
// Linux has a single tree, so a volume carries nothing and every volume means the root's.

#include "platform/support/SupportDefs.h"

class BVolume {
public:
	BVolume() = default;
	virtual ~BVolume() = default;
};
