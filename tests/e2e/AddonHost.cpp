// A stand-in for a file manager that hosts the program as an add-on: preloaded into the
// rummixfinder executable, it takes over before main, calls the executable's exported
// process_refs as a file manager would (the folder of its window, a launch message with the
// selection) and ends without running the program itself. process_refs then runs inside this
// host process, finds its image and launches the program from it.
//
//   LD_PRELOAD=libaddon_host.so RUMMIXFINDER_ADDON_FOLDER=/some/dir
//       RUMMIXFINDER_ADDON_SELECTION=/a:/b (optional) rummixfinder

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>

#include "platform/app/AppDefs.h"
#include "platform/app/Message.h"
#include "platform/storage/EntryRef.h"

namespace {

typedef int (*main_function)(int, char**, char**);
typedef void (*process_refs_function)(entry_ref, BMessage*, void*);

int host_main(int, char**, char**)
{
	// The program that process_refs launches must not be a host again: it inherits this
	// process's environment.
	std::string folderText =
	    getenv("RUMMIXFINDER_ADDON_FOLDER") ? getenv("RUMMIXFINDER_ADDON_FOLDER") : "";
	std::string selectionText =
	    getenv("RUMMIXFINDER_ADDON_SELECTION") ? getenv("RUMMIXFINDER_ADDON_SELECTION") : "";
	unsetenv("LD_PRELOAD");
	unsetenv("RUMMIXFINDER_ADDON_FOLDER");
	unsetenv("RUMMIXFINDER_ADDON_SELECTION");
	const char* folder = folderText.empty() ? nullptr : folderText.c_str();
	auto processRefs = reinterpret_cast<process_refs_function>(dlsym(RTLD_DEFAULT, "process_refs"));
	if (folder == nullptr || processRefs == nullptr) {
		fprintf(stderr, "addon host: no folder given or no process_refs exported\n");
		return 2;
	}
	entry_ref directory;
	if (get_ref_for_path(folder, &directory) != B_OK) {
		fprintf(stderr, "addon host: %s does not resolve\n", folder);
		return 2;
	}
	BMessage launch(B_REFS_RECEIVED);
	if (!selectionText.empty()) {
		std::string paths(selectionText);
		size_t start = 0;
		while (start <= paths.size()) {
			size_t end = paths.find(':', start);
			std::string path = paths.substr(start, end == std::string::npos ? end : end - start);
			entry_ref ref;
			if (!path.empty() && get_ref_for_path(path.c_str(), &ref) == B_OK)
				launch.AddRef("refs", &ref);
			if (end == std::string::npos)
				break;
			start = end + 1;
		}
	}
	processRefs(directory, &launch, nullptr);
	return 0;
}

} // namespace

// Runs once the executable's own initialisers have run, in place of its main.
extern "C" int __libc_start_main(main_function main, int argc, char** argv, void (*init)(void),
                                 void (*fini)(void), void (*rtldFini)(void), void* stackEnd)
{
	(void)main;
	auto real =
	    reinterpret_cast<int (*)(main_function, int, char**, void (*)(void), void (*)(void),
	                             void (*)(void), void*)>(dlsym(RTLD_NEXT, "__libc_start_main"));
	return real(host_main, argc, argv, init, fini, rtldFini, stackEnd);
}
