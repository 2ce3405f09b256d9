#pragma once

// Model: one search window's options, target, frame, file-panel folder, encoding, search
// state and report target, with the settings file and the shared search history.
// Owned by its window and touched only by the window's thread. A search never reads it: the
// worker takes a copy of what it needs (SearchRequest) when the search is made.

#include "platform/app/Message.h"
#include "platform/storage/EntryRef.h"
#include "platform/storage/FindDirectory.h"
#include "platform/support/List.h"
#include "platform/support/Rect.h"
#include "platform/support/String.h"

class BFile;
class BLooper;
class BMenu;
class BVolume;

// The most lines of context around a match a search shows.
constexpr int32 kMaxContextLines = 3;

enum {
	STATE_IDLE = 0,
	STATE_SEARCH = 1,
	STATE_CANCEL = 2,
};

class Model {
public:
	Model();

	// A load waits a bounded time for a lock held elsewhere. When the settings file exists but
	// could not be read, later saves of this Model write nothing (B_NOT_ALLOWED) until a load
	// succeeds: a window showing defaults must not replace the user's settings with them.
	status_t LoadPrefs();
	status_t SavePrefs();
	// When fFilePanelPath names no folder (it was removed, or is empty), takes the home folder
	// in its place, so that the panel opens and the dead path is not saved again.
	void ForgetMissingPanelFolder();

	// Reads, changes and writes the history under one hold of the settings file's lock.
	void AddToHistory(const char* text);
	void FillHistoryMenu(BMenu* menu) const;
	BList* LoadHistory() const;
	status_t SaveHistory(const BList* items) const;
	void FreeHistory(BList* items) const;

	entry_ref fDirectory;
	BMessage fSelectedFiles;
	bool fRecurseDirs;
	bool fRecurseLinks;
	bool fSkipDotDirs;
	bool fCaseSensitive;
	bool fEscapeText;
	bool fTextOnly;
	bool fInvokePe;
	bool fShowContents;
	BRect fFrame;
	BLooper* fTarget;
	int32 fState;
	BString fFilePanelPath;
	uint32 fEncoding;
	// The "Files:" field's patterns: which files below the targets a search takes (empty:
	// every file).
	BString fFileFilter;
	// The walk visits each folder's entries in name order ("SortByName").
	bool fSortByName = false;
	// Inside a git working tree, files and folders that git ignores are left out
	// ("SkipIgnored").
	bool fSkipIgnored = false;
	// With fEscapeText: the search text is one extended regular expression, and it (or the
	// plain text) matches whole words only.
	bool fRegularExpression = false;
	bool fWholeWords = false;
	// How many lines around each matching line are shown as well (0 to kMaxContextLines).
	int32 fContextLines = 0;

private:
	// Opens the settings file; a file opened for creation is created readable by its owner
	// alone.
	status_t OpenFile(BFile* file, const char* name, uint32 openMode,
	                  directory_which which = B_USER_SETTINGS_DIRECTORY,
	                  BVolume* volume = nullptr) const;
	// Opens the settings file and takes its lock, waiting a little while another holds it. The
	// lock goes when `file` is closed.
	status_t OpenLocked(BFile* file, uint32 openMode) const;

	// The settings file exists but the last load could not read it.
	bool fPrefsUnread = false;
};
