#pragma once

// Limits, open modes and node kinds of the file-system layer.

#include <fcntl.h>

#include "platform/support/SupportDefs.h"

constexpr int32 B_PATH_NAME_LENGTH = 1024;
constexpr int32 B_FILE_NAME_LENGTH = 256;
constexpr int32 B_ATTR_NAME_LENGTH = 256;
constexpr int32 B_MIME_TYPE_LENGTH = 240;

// Open modes of BFile; B_CREATE_FILE creates a missing file and never truncates.
enum : uint32 {
	B_READ_ONLY = O_RDONLY,
	B_WRITE_ONLY = O_WRONLY,
	B_READ_WRITE = O_RDWR,
	B_FAIL_IF_EXISTS = O_EXCL,
	B_CREATE_FILE = O_CREAT,
	B_ERASE_FILE = O_TRUNC,
	B_OPEN_AT_END = O_APPEND,
};

// Node kinds for BDirectory::Contains and the file panel.
enum node_flavor : uint32 {
	B_FILE_NODE = 0x01,
	B_SYMLINK_NODE = 0x02,
	B_DIRECTORY_NODE = 0x04,
	B_ANY_NODE = 0x07,
};
