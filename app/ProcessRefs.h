#pragma once

// process_refs: the entry a file manager calls when the user invokes Rummixfinder on a folder or
// a selection from inside the file manager's own process. It adds the folder to the launch
// message and launches the program from the file that holds this very code. Exported with C
// linkage from the executable; runs in the calling process's thread.

#include "platform/app/Message.h"
#include "platform/storage/EntryRef.h"

extern "C" __attribute__((visibility("default"))) void
process_refs(entry_ref directory, BMessage* message, void* reserved);
