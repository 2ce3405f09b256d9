#pragma once

// Helpers of the search tests: a private temporary tree with its own HOME and XDG folders, a
// wait on the recorded reports of a search, and a way to run one search to its end.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "model/Model.h"
#include "platform/app/Message.h"
#include "tests/search/ProcessMark.h"
#include "tests/support/RecordingLooper.h"
#include "tests/support/TempFolder.h"

// How long a test waits for a search before it gives up, so that a fault cannot hang it.
constexpr std::chrono::seconds kSearchTimeout(120);

// A folder made for one test (its real path, links resolved), with HOME, XDG_CONFIG_HOME,
// XDG_RUNTIME_DIR and TMPDIR pointed inside it. Removed with everything in it at the end, when
// TMPDIR is given back what it was.
class TempTree {
public:
	TempTree();
	~TempTree();

	const std::string& Root() const { return fRoot; }
	// The private runtime folder given to the program as XDG_RUNTIME_DIR.
	std::string RuntimeDir() const { return fRoot + "/runtime"; }
	// The folder given to the program as TMPDIR, in which searches keep their temporary files.
	std::string TempDir() const { return fRoot + "/tmp"; }
	// Absolute path of a path relative to the tree.
	std::string Path(const std::string& relative) const;

	void WriteFile(const std::string& relative, const std::string& content) const;
	void MakeDir(const std::string& relative) const;
	void MakeLink(const std::string& relative, const std::string& target) const;
	void SetMimeType(const std::string& relative, const std::string& type) const;

private:
	TempFolder fFolder;
	std::string fRoot;
	std::optional<std::string> fSavedTmpdir;
};

// The UTF-8 text in another encoding, made with iconv as a user's tool would write it (a
// failure fails the calling test).
std::string encode(const std::string& utf8, const char* encoding);
// Each line encoded on its own and ended with a newline, so that a stateful encoding starts
// every line afresh.
std::string encode_lines(const std::vector<std::string>& lines, const char* encoding);

// Files left anywhere below a folder (for temporary files that must be gone).
std::vector<std::string> files_below(const std::string& folder);
// The names of the searches' temporary files ("Rummixfinder<thread id>") anywhere below a
// folder, sorted. Other files there (a sanitizer runtime's) are not the searches'.
std::vector<std::string> search_temporary_files(const std::string& folder);
// The names in a folder, files and folders alike.
std::vector<std::string> entries_in(const std::string& folder);
// The folders of searches ("rummixfinder-XXXXXX") left in a temp folder. Other entries (a
// sanitizer runtime's files of a child that was killed) do not count.
std::vector<std::string> search_folders_in(const std::string& folder);

// Waits until the looper has the end of the search; false on timeout.
bool wait_for_end(RecordingLooper* looper, std::chrono::milliseconds timeout = kSearchTimeout);
// Waits until the looper has the report of a search of this file; false on timeout.
bool wait_for_file(RecordingLooper* looper, const std::string& path);

// A Model with the given target, in folder mode on `folder` or in selection mode with `refs`.
void set_folder_target(Model* model, const std::string& folder);
void set_selection_target(Model* model, const std::vector<std::string>& paths);

// Runs one search to its end and returns what the target received, in order. Fails the
// calling test (and returns what arrived) when the run does not end in time.
std::vector<BMessage> run_search(Model* model, const char* text);

// The "filename" of every MSG_REPORT_FILE_NAME, in order.
std::vector<std::string> searched_files(const std::vector<BMessage>& messages);
// The "text" values of the MSG_REPORT_RESULT for a file, in order.
std::vector<std::string> result_texts(const std::vector<BMessage>& messages,
                                      const std::string& path);
// The "error" values of every MSG_REPORT_ERROR, in order.
std::vector<std::string> error_texts(const std::vector<BMessage>& messages);
// The codes of the messages, in order.
std::vector<uint32> codes(const std::vector<BMessage>& messages);
