#pragma once

// SearchRequest: everything one search run reads (the options, the encoding, the targets, the
// file-name filter and where to report), copied from the window's Model when the run is made.
// The Grepper owns it; after construction only its worker thread reads it, so nothing a window
// handler does to the Model can change a running search.

#include "platform/app/Message.h"
#include "platform/storage/EntryRef.h"
#include "platform/support/String.h"

class BLooper;
class Model;

class SearchRequest {
public:
	explicit SearchRequest(const Model& model);

	entry_ref fDirectory;
	BMessage fSelectedFiles;
	bool fRecurseDirs;
	bool fRecurseLinks;
	bool fSkipDotDirs;
	bool fCaseSensitive;
	bool fEscapeText;
	bool fTextOnly;
	uint32 fEncoding;
	BString fFileFilter;
	bool fSortByName;
	bool fSkipIgnored;
	bool fRegularExpression;
	bool fWholeWords;
	int32 fContextLines;
	// The window the reports go to; it outlives the run (its destructor ends the run first).
	BLooper* fTarget;
};
