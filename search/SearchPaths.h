#pragma once

// Where the search worker finds grep and the shell, and where it keeps its temporary files.
// Every function may be called from any thread; the test seams are meant to be set before a
// search starts.

#include <string>

#include "platform/support/SupportDefs.h"

// The system grep, "/bin/grep" unless a test has chosen another.
std::string grep_path();
// Test seam: runs searches with the grep at `path` (nullptr: the system grep again).
void set_grep_path_for_testing(const char* path);

// The shell that runs grep's command line, "/bin/sh" unless a test has chosen another.
std::string shell_path();
// Test seam: runs command lines with the shell at `path` (nullptr: the system shell again).
void set_shell_path_for_testing(const char* path);

// The private per-user folder that holds the folders of searches: $XDG_RUNTIME_DIR/rummixfinder
// when that is (or can be made) a real folder of ours with mode 0700, else the system temp
// folder ($TMPDIR, else /tmp), in which only mkdtemp folders are made.
std::string temporary_base_folder();

// Makes a fresh folder (mode 0700, made with mkdtemp) for one search's temporary file, and
// writes its path into *folder. The folder is unique to the caller, so two searches, in this
// process or another, never share a temporary file.
[[nodiscard]] status_t make_search_folder(std::string* folder);
// Removes an emptied folder made by make_search_folder; a failure is ignored.
void remove_search_folder(const std::string& folder);
