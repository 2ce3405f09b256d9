/*
 * Gives search tests a private world on disk, runs searches in it and picks their reports apart. A
 * TempTree comes first, because its constructor points HOME, TMPDIR and the XDG folders into a
 * fresh folder. A Model then gets one target, a folder or a selection, and run_search starts a
 * Grepper on it whose reports collect in a RecordingLooper. The recorded messages come back as a
 * plain vector, which the functions at the end filter without changing the order.
 */
#include "tests/search/SearchTestSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <ftw.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <memory>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

#include "model/MessageCodes.h"
#include "platform/storage/EntryRef.h"
#include "search/Grepper.h"

namespace {

// nftw hands its callback no argument of the caller's, so files_below leaves the address of its
// result here. It is set only while that walk runs, so two walks must not overlap.
std::vector<std::string>* sFound = nullptr;

int collect_file(const char* path, const struct stat*, int flag, struct FTW*)
{
	// Links count as files, dangling ones too; folders and entries that could not be examined are
	// passed over.
	if (flag == FTW_F || flag == FTW_SL || flag == FTW_SLN)
		sFound->push_back(path);
	// Any other value would end the walk at this entry.
	return 0;
}

} // namespace

TempTree::TempTree()
{
	const char* tmpdir = getenv("TMPDIR");
	// Read before anything can fail, so that the destructor has the right value even after the
	// early return below. No value means TMPDIR was unset, which is kept apart from set but empty.
	fSavedTmpdir = tmpdir != nullptr ? std::optional<std::string>(tmpdir) : std::nullopt;
	if (!fFolder.Make("search-test")) {
		ADD_FAILURE() << fFolder.Error();
		return;
	}
	// With a null buffer realpath allocates the result itself, hence the free. Resolving links
	// matters because tests compare paths as text.
	char* real = realpath(fFolder.Path().c_str(), nullptr);
	fRoot = real;
	free(real);

	// Each test gets folders of its own; it never touches the real ones.
	MakeDir("home");
	MakeDir("config");
	// Made directly, since MakeDir would give 0755 and these two folders are to be open to their
	// owner only.
	mkdir(RuntimeDir().c_str(), 0700);
	mkdir(TempDir().c_str(), 0700);
	setenv("HOME", Path("home").c_str(), 1);
	setenv("TMPDIR", TempDir().c_str(), 1);
	setenv("XDG_CONFIG_HOME", Path("config").c_str(), 1);
	setenv("XDG_RUNTIME_DIR", RuntimeDir().c_str(), 1);
	MakeDir("files");
}

TempTree::~TempTree()
{
	// The folder goes (the shared folder gives read-only folders their rights back first), and
	// TMPDIR no longer names a folder that is gone.
	fFolder.Remove();
	if (fSavedTmpdir)
		setenv("TMPDIR", fSavedTmpdir->c_str(), 1);
	else
		unsetenv("TMPDIR");
}

std::string TempTree::Path(const std::string& relative) const
{
	// Without this an empty name would give the root with a slash at its end, which no longer
	// equals Root() as text.
	if (relative.empty())
		return fRoot;
	return fRoot + "/" + relative;
}

// The parent folder must exist already, as opening a stream creates none. A failed assertion here
// leaves only this function: the test is marked failed, but its body goes on.
void TempTree::WriteFile(const std::string& relative, const std::string& content) const
{
	std::ofstream out(Path(relative), std::ios::binary);
	out << content;
	ASSERT_TRUE(out.good()) << Path(relative);
}

// Makes one level only, and a folder that exists already is a failure: "a/b" needs MakeDir("a")
// first.
void TempTree::MakeDir(const std::string& relative) const
{
	ASSERT_EQ(mkdir(Path(relative).c_str(), 0755), 0) << Path(relative) << ": " << strerror(errno);
}

// The target is stored as given and need not exist. A relative one is resolved from the folder
// that holds the link, not from the root of the tree.
void TempTree::MakeLink(const std::string& relative, const std::string& target) const
{
	ASSERT_EQ(symlink(target.c_str(), Path(relative).c_str()), 0) << strerror(errno);
}

void TempTree::SetMimeType(const std::string& relative, const std::string& type) const
{
	// The value is stored without a terminating zero. Flags of 0 create the attribute or replace
	// it; the file system must support user attributes.
	ASSERT_EQ(setxattr(Path(relative).c_str(), "user.mime_type", type.data(), type.size(), 0), 0)
	    << strerror(errno);
}

std::string encode(const std::string& utf8, const char* encoding)
{
	iconv_t cd = iconv_open(encoding, "UTF-8");
	EXPECT_NE(cd, iconv_t(-1)) << encoding;
	if (cd == iconv_t(-1))
		return "";
	// Four bytes for each input byte, and 16 more for shift sequences. iconv lowers outLeft as it
	// writes, so the difference is the length: "日本" is 6 bytes, gets 40, and in ISO-2022-JP leaves
	// 30, so 10 are kept.
	std::string out(utf8.size() * 4 + 16, '\0');
	char* in = const_cast<char*>(utf8.data());
	size_t inLeft = utf8.size();
	char* outPtr = out.data();
	size_t outLeft = out.size();
	EXPECT_NE(iconv(cd, &in, &inLeft, &outPtr, &outLeft), size_t(-1)) << encoding;
	// Back to the initial state at the end, as a file in a stateful encoding ends.
	iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
	iconv_close(cd);
	out.resize(out.size() - outLeft);
	return out;
}

std::string encode_lines(const std::vector<std::string>& lines, const char* encoding)
{
	std::string content;
	// The newline is added as one raw byte after the conversion, so this suits encodings that
	// write it as in ASCII, not UTF-16.
	for (const std::string& line : lines)
		content += encode(line, encoding) + "\n";
	return content;
}

std::vector<std::string> files_below(const std::string& folder)
{
	std::vector<std::string> found;
	sFound = &found;
	// At most 16 folders are held open at once, and links are not followed. A folder that does not
	// exist gives an empty list, just like one without files.
	nftw(folder.c_str(), collect_file, 16, FTW_PHYS);
	sFound = nullptr;
	return found;
}

std::vector<std::string> search_temporary_files(const std::string& folder)
{
	std::vector<std::string> names;
	for (const std::string& path : files_below(folder)) {
		std::string name = path.substr(path.rfind('/') + 1);
		if (name.rfind("Rummixfinder", 0) == 0)
			names.push_back(name);
	}
	// The walk reports entries in whatever order the folder yields them; sorting lets tests
	// compare whole lists.
	std::sort(names.begin(), names.end());
	return names;
}

// The names come in readdir's order, so a caller that expects several must sort them. An
// unreadable folder fails the test instead of passing for an empty one.
std::vector<std::string> entries_in(const std::string& folder)
{
	std::vector<std::string> names;
	DIR* dir = opendir(folder.c_str());
	if (dir == nullptr) {
		ADD_FAILURE() << "cannot read " << folder;
		return names;
	}
	while (dirent* entry = readdir(dir)) {
		if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
			names.push_back(entry->d_name);
	}
	closedir(dir);
	return names;
}

std::vector<std::string> search_folders_in(const std::string& folder)
{
	std::vector<std::string> names;
	for (const std::string& name : entries_in(folder)) {
		if (name.rfind("rummixfinder-", 0) == 0)
			names.push_back(name);
	}
	return names;
}

bool wait_for_end(RecordingLooper* looper, std::chrono::milliseconds timeout)
{
	return looper->Received().WaitFor(MSG_SEARCH_FINISHED, 1, timeout);
}

bool wait_for_file(RecordingLooper* looper, const std::string& path)
{
	return looper->Received().WaitForMessage(
	    [&](const BMessage& message) {
		    const char* name = nullptr;
		    // FindString has to succeed before name is compared, since it is null until then.
		    return message.what == MSG_REPORT_FILE_NAME &&
		           message.FindString("filename", &name) == B_OK && path == name;
	    },
	    kSearchTimeout);
}

void set_folder_target(Model* model, const std::string& folder)
{
	ASSERT_EQ(get_ref_for_path(folder.c_str(), &model->fDirectory), B_OK) << folder;
	// Each of the two setters empties the other's field, so a Model used again never carries both
	// targets.
	model->fSelectedFiles = BMessage();
}

void set_selection_target(Model* model, const std::vector<std::string>& paths)
{
	model->fDirectory = entry_ref();
	model->fSelectedFiles = BMessage(B_REFS_RECEIVED);
	for (const std::string& path : paths) {
		entry_ref ref;
		ASSERT_EQ(get_ref_for_path(path.c_str(), &ref), B_OK) << path;
		model->fSelectedFiles.AddRef("refs", &ref);
	}
}

std::vector<BMessage> run_search(Model* model, const char* text)
{
	RecordingLooper* looper = new RecordingLooper();
	looper->Run();
	model->fTarget = looper;
	std::vector<BMessage> messages;
	{
		// The inner block destroys the grepper before the messages are read and the looper is
		// stopped, so it never outlives its target.
		Grepper grepper(text, model);
		grepper.Start();
		bool finished = wait_for_end(looper);
		EXPECT_TRUE(finished) << "the search did not end";
		if (!finished)
			grepper.Cancel();
	}
	messages = looper->Received().Messages();
	looper->Stop();
	model->fTarget = nullptr;
	return messages;
}

std::vector<std::string> searched_files(const std::vector<BMessage>& messages)
{
	std::vector<std::string> files;
	for (const BMessage& message : messages) {
		const char* name = nullptr;
		if (message.what == MSG_REPORT_FILE_NAME && message.FindString("filename", &name) == B_OK)
			files.push_back(name);
	}
	return files;
}

std::vector<std::string> result_texts(const std::vector<BMessage>& messages,
                                      const std::string& path)
{
	std::vector<std::string> texts;
	for (const BMessage& message : messages) {
		const char* name = nullptr;
		if (message.what != MSG_REPORT_RESULT || message.FindString("filename", &name) != B_OK ||
		    path != name) {
			continue;
		}
		const char* text = nullptr;
		// One report can carry several texts under the same name; the first index without one ends
		// the loop. Texts of further reports for the same file are appended.
		for (int32 i = 0; message.FindString("text", i, &text) == B_OK; i++)
			texts.push_back(text);
	}
	return texts;
}

std::vector<std::string> error_texts(const std::vector<BMessage>& messages)
{
	std::vector<std::string> errors;
	for (const BMessage& message : messages) {
		const char* error = nullptr;
		if (message.what == MSG_REPORT_ERROR && message.FindString("error", &error) == B_OK)
			errors.push_back(error);
	}
	return errors;
}

std::vector<uint32> codes(const std::vector<BMessage>& messages)
{
	std::vector<uint32> result;
	for (const BMessage& message : messages)
		result.push_back(message.what);
	return result;
}
