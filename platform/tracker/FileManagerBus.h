#pragma once

// FileManagerBus: the desktop's file manager as the freedesktop FileManager1 service offers it
// (ShowFolders and ShowItems, each with a list of file URIs). An interface, so that the
// presenter does not care which D-Bus library carries the calls. Used by one thread only: the
// presenter's.

#include <string>
#include <vector>

enum class bus_outcome {
	// The file manager took the call.
	kShown,
	// No session bus, no FileManager1 service, or the service refused: show it another way.
	kUnavailable,
	// The service is there but did not answer in time; it may still show the folder, so
	// nothing else should.
	kNoAnswer,
};

class FileManagerBus {
public:
	virtual ~FileManagerBus() = default;

	// Calls org.freedesktop.FileManager1.<method>(uris, "") and waits for its answer. *detail
	// gets a short reason when the outcome is not kShown.
	virtual bus_outcome Call(const char* method, const std::vector<std::string>& uris,
	                         std::string* detail) = 0;
	// True when the file manager serving the bus now is known to show several files of one
	// folder in one window with all of them selected. Most open a window, or select anew,
	// for each file of a ShowItems call.
	virtual bool SelectsManyInOneWindow() = 0;
};
