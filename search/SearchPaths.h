#pragma once

// Where the search worker finds grep and the shell, and where it keeps its temporary files.
// Every function may be called from any thread; the test seams are meant to be set before a
// search starts.
//
// Temporary files live on disk, never in $XDG_RUNTIME_DIR (a small RAM folder that the whole
// desktop shares): every search gets a private folder (mkdtemp, mode 0700) inside one holding
// folder of this process, itself made with mkdtemp in $TMPDIR, else /var/tmp. The holding
// folder exists while at least one search has a folder in it. The walk never enters it, so
// that no search reads its own output or another window's. The process holds an advisory lock
// (flock) on its holding folder while it exists; a holding folder whose lock nobody holds was
// left by a program that was killed, and the next start removes it.

#include <string>
#include <sys/types.h>

#include "platform/support/SupportDefs.h"

// The system grep, "/bin/grep" unless a test has chosen another.
std::string grep_path();
// Test seam: runs searches with the grep at `path` (nullptr: the system grep again).
void set_grep_path_for_testing(const char* path);

// The shell that runs grep's command line, "/bin/sh" unless a test has chosen another.
std::string shell_path();
// Test seam: runs command lines with the shell at `path` (nullptr: the system shell again).
void set_shell_path_for_testing(const char* path);

// The folder in which the holding folder is made: $TMPDIR when it is an absolute path, else
// /var/tmp.
std::string temporary_base_folder();

// Makes a fresh folder (mode 0700, made with mkdtemp) for one search's temporary files inside
// the holding folder, making that first if needed, and writes its path into *folder. The folder
// is unique to the caller, so two searches, in this process or another, never share a file.
[[nodiscard]] status_t make_search_folder(std::string* folder);
// Removes a folder made by make_search_folder with everything left in it, and the holding
// folder once no search has a folder there. Failures are ignored: nothing is lost if a folder
// stays.
void remove_search_folder(const std::string& folder);

// Whether the folder with this device and inode is the holding folder of this process's
// search folders (true only while one exists).
bool is_temporary_holder(dev_t device, ino_t inode);
// Removes the holding folders in temporary_base_folder() that belong to this user and whose
// owner has gone (nobody holds their lock), with everything in them; never one that a living
// instance holds, nor this process's own. Failures are ignored. Meant for the program's start.
void remove_abandoned_holders();
// The holding folder's path while one exists, else an empty string.
std::string temporary_holder();
