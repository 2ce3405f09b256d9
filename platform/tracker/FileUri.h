#pragma once

// file_uri: the "file://" URI of an absolute path, percent-encoded byte by byte, so that any
// file name (spaces, '%', '#', quotes, newlines, bytes that are not UTF-8) survives the trip to a
// file manager. Pure function; any thread.

#include <string>

std::string file_uri(const std::string& path);
