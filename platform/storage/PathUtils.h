#pragma once

// Helpers on path strings shared by the storage classes: making a path absolute without asking
// the file system, and splitting it into folder and leaf. Pure functions, any thread.

#include <string>

#include "platform/support/SupportDefs.h"

// The absolute, lexically cleaned form of path: relative paths start at the working folder;
// repeated slashes, "." and trailing slashes go; ".." drops the previous component. Symbolic links
// are left alone, so the result names what the caller named. "" when path is empty or null.
std::string absolute_path_string(const char* path);

// Joins a folder and a relative path (the path wins when it is absolute), then cleans the result.
std::string join_path_string(const std::string& dir, const char* path);

// Splits a clean absolute path into its parent folder and leaf; "/" has parent "/" and leaf ".".
void split_path_string(const std::string& path, std::string* parent, std::string* leaf);

// A usable file name: not empty, no slash, not "." or "..", shorter than B_FILE_NAME_LENGTH.
bool is_valid_leaf_name(const char* name);
