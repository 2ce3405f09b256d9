#include "model/Model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/kernel/OS.h"
#include "platform/storage/File.h"
#include "platform/storage/Path.h"
#include "platform/support/ByteOrder.h"
#include "platform/support/TypeConstants.h"

namespace {

const char kSettingsFileName[] = "RummixfinderSettings";
// Where the file panel starts when the home folder cannot be found: a folder that always exists.
const char kFallbackPanelPath[] = "/";

constexpr int32 kSettingsVersion = 2;
constexpr size_t kFrameSize = 16;
// The longest file-panel path read back: a full path and its terminator, plus one byte.
constexpr size_t kPanelPathLimit = B_PATH_NAME_LENGTH + 1;
constexpr int32 kHistoryLimit = 20;
// The most of a stored file-name filter read back; the field holds far less.
constexpr size_t kFileFilterLimit = 64 * 1024;

// How long a load or save waits for another window or process to let go of the settings file.
// Holders keep it only for one load or save, but a save flushes to disk while it holds it, and
// a disk under load can take a while. Waiting a bounded time keeps a window from freezing on a
// holder that never lets go.
constexpr bigtime_t kLockWait = 2000000;
constexpr bigtime_t kLockPoll = 2000;

struct BoolSetting {
	const char* name;
	bool Model::*member;
};

// The options in the order they are stored in.
const BoolSetting kBoolSettings[] = {
    {"RecurseDirs", &Model::fRecurseDirs}, {"RecurseLinks", &Model::fRecurseLinks},
    {"SkipDotDirs", &Model::fSkipDotDirs}, {"CaseSensitive", &Model::fCaseSensitive},
    {"EscapeText", &Model::fEscapeText},   {"TextOnly", &Model::fTextOnly},
    {"InvokePe", &Model::fInvokePe},       {"ShowContents", &Model::fShowContents},
};

// Options added later, stored after the others in this order; a file without them leaves them
// off.
const BoolSetting kLaterBoolSettings[] = {
    {"SortByName", &Model::fSortByName},
    {"SkipIgnored", &Model::fSkipIgnored},
    {"RegularExpression", &Model::fRegularExpression},
    {"WholeWords", &Model::fWholeWords},
};

// Reads up to four bytes as a little-endian integer; the bytes not read count as 0.
ssize_t read_int32(BFile* file, const char* name, uint32* value)
{
	uint8 bytes[4] = {0, 0, 0, 0};
	ssize_t read = file->ReadAttr(name, B_INT32_TYPE, 0, bytes, sizeof(bytes));
	if (read > 0)
		*value = read_le32(bytes);
	return read;
}

void write_int32(BFile* file, const char* name, uint32 value)
{
	uint8 bytes[4];
	write_le32(bytes, value);
	// A failed write leaves that one attribute as it was; the others are still written.
	(void)file->WriteAttr(name, B_INT32_TYPE, 0, bytes, sizeof(bytes));
}

void frame_to_bytes(const BRect& frame, uint8* bytes)
{
	write_lefloat(bytes, frame.left);
	write_lefloat(bytes + 4, frame.top);
	write_lefloat(bytes + 8, frame.right);
	write_lefloat(bytes + 12, frame.bottom);
}

BRect frame_from_bytes(const uint8* bytes)
{
	return BRect(read_lefloat(bytes), read_lefloat(bytes + 4), read_lefloat(bytes + 8),
	             read_lefloat(bytes + 12));
}

// A frame with a NaN or an infinity (a damaged or hand-edited file) places no window: it is
// read as no frame at all and never written.
bool is_finite_frame(const BRect& frame)
{
	return std::isfinite(frame.left) && std::isfinite(frame.top) && std::isfinite(frame.right) &&
	       std::isfinite(frame.bottom);
}

// The pause before the next try for the lock: kLockPoll give or take half. A fixed pause can
// fall into step with a holder that takes the lock at a steady rhythm and then find it held at
// every try until the wait runs out.
bigtime_t lock_poll_pause()
{
	thread_local std::minstd_rand jitter(std::random_device{}());
	std::uniform_int_distribution<bigtime_t> pause(kLockPoll / 2, kLockPoll * 3 / 2);
	return pause(jitter);
}

// Takes the settings file's lock, waiting up to kLockWait while it is held elsewhere.
status_t lock_settings(BFile* file)
{
	bigtime_t deadline = system_time() + kLockWait;
	for (;;) {
		status_t status = file->Lock();
		if (status != B_BUSY || system_time() >= deadline)
			return status;
		(void)snooze(lock_poll_pause());
	}
}

// The settings file holds the search history, so it is readable by its owner alone. A file
// opened for creation is created 0600 here first; opening an existing one changes nothing.
void create_private_file(const char* path)
{
	int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
	if (fd >= 0)
		close(fd);
	// On failure the open that follows reports why.
}

BString home_folder_path()
{
	BPath home;
	if (find_directory(B_USER_DIRECTORY, &home, false) == B_OK && home.Path() != nullptr)
		return BString(home.Path());
	return BString(kFallbackPanelPath);
}

bool is_folder(const char* path)
{
	struct stat st;
	return path != nullptr && path[0] != '\0' && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Reads the history from the data of an open, locked settings file, from byte 0. Data that
// does not unflatten reads as an empty history.
void read_history(BFile* file, BList* items)
{
	BMessage stored;
	if (file->Seek(0, SEEK_SET) != 0 || stored.Unflatten(file) != B_OK)
		return;
	const char* text;
	for (int32 index = 0; stored.FindString("string", index, &text) == B_OK; index++)
		items->AddItem(new BString(text));
}

// Replaces the data of an open, locked settings file with the history; the attributes stay.
status_t write_history(BFile* file, const BList* items)
{
	BMessage stored;
	for (int32 index = 0; index < items->CountItems(); index++) {
		const BString* text = static_cast<const BString*>(items->ItemAt(index));
		(void)stored.AddString("string", text != nullptr ? text->String() : "");
	}
	off_t position = file->Seek(0, SEEK_SET);
	if (position != 0)
		return position < 0 ? status_t(position) : B_ERROR;
	// A history that cannot be flattened leaves the stored one as it is.
	status_t status = stored.Flatten(file);
	if (status != B_OK)
		return status;
	// Cutting the data to the message's size drops what a longer earlier history left behind.
	(void)file->SetSize(stored.FlattenedSize());
	(void)file->Sync();
	return B_OK;
}

} // namespace

Model::Model()
    : fRecurseDirs(true), fRecurseLinks(false), fSkipDotDirs(true), fCaseSensitive(false),
      fEscapeText(true), fTextOnly(true), fInvokePe(false), fShowContents(false),
      fFrame(100, 100, 500, 400), fTarget(nullptr), fState(STATE_IDLE),
      fFilePanelPath(home_folder_path()), fEncoding(0)
{
}

void Model::ForgetMissingPanelFolder()
{
	if (is_folder(fFilePanelPath.String()))
		return;
	fFilePanelPath = home_folder_path();
	if (!is_folder(fFilePanelPath.String()))
		fFilePanelPath = kFallbackPanelPath;
}

status_t Model::OpenFile(BFile* file, const char* /*name*/, uint32 openMode, directory_which which,
                         BVolume* volume) const
{
	if (file == nullptr)
		return B_ERROR;
	BPath path;
	status_t status = find_directory(which, &path, true, volume);
	if (status != B_OK)
		return status;
	// Every caller means the settings file; no other name can be opened through here.
	status = path.Append(kSettingsFileName);
	if (status != B_OK)
		return status;
	if ((openMode & B_CREATE_FILE) != 0)
		create_private_file(path.Path());
	status = file->SetTo(path.Path(), openMode);
	if (status != B_OK)
		return status;
	return file->InitCheck();
}

status_t Model::OpenLocked(BFile* file, uint32 openMode) const
{
	status_t status = OpenFile(file, kSettingsFileName, openMode);
	if (status != B_OK)
		return status;
	return lock_settings(file);
}

status_t Model::LoadPrefs()
{
	BFile file;
	status_t status = OpenLocked(&file, B_READ_ONLY);
	if (status != B_OK) {
		// Without a settings file there is nothing that a save could replace. One that cannot
		// be read, or is held elsewhere past the wait, leaves everything as it is, and keeps
		// this window from saving its defaults over the settings it could not read.
		fPrefsUnread = status != B_ENTRY_NOT_FOUND;
		return status;
	}

	for (const BoolSetting& setting : kBoolSettings) {
		uint32 value = 0;
		if (read_int32(&file, setting.name, &value) > 0)
			this->*setting.member = value != 0;
	}

	char path[kPanelPathLimit + 1];
	ssize_t read = file.ReadAttr("FilePanelPath", B_STRING_TYPE, 0, path, kPanelPathLimit);
	if (read > 0) {
		path[read] = '\0';
		fFilePanelPath = path;
	}

	// The bytes read replace the frame's stored form from its start; a missing attribute, or
	// one that is not finite, changes nothing.
	uint8 frame[kFrameSize];
	frame_to_bytes(fFrame, frame);
	if (file.ReadAttr("WindowFrame", B_RECT_TYPE, 0, frame, sizeof(frame)) > 0 &&
	    is_finite_frame(frame_from_bytes(frame)))
		fFrame = frame_from_bytes(frame);

	uint32 encoding = 0;
	if (read_int32(&file, "Encoding", &encoding) > 0)
		fEncoding = encoding;

	// Written by versions that know it; without it the filter stays as it is.
	std::string filter(kFileFilterLimit, '\0');
	read = file.ReadAttr("FileFilter", B_STRING_TYPE, 0, filter.data(), filter.size());
	if (read > 0) {
		filter.resize(size_t(read));
		fFileFilter = filter.c_str(); // up to its first NUL
	}

	// Written by versions that know them; without them the options stay off.
	for (const BoolSetting& setting : kLaterBoolSettings) {
		uint32 value = 0;
		if (read_int32(&file, setting.name, &value) > 0)
			this->*setting.member = value != 0;
	}
	uint32 context = 0;
	if (read_int32(&file, "ContextLines", &context) > 0)
		fContextLines = std::clamp(int32(context), int32(0), kMaxContextLines);

	(void)file.Unlock(); // closing the file would release it as well
	fPrefsUnread = false;
	return B_OK;
}

status_t Model::SavePrefs()
{
	if (fPrefsUnread)
		return B_NOT_ALLOWED;
	BFile file;
	// Never erase: the data of the file is the search history.
	status_t status = OpenLocked(&file, B_WRITE_ONLY | B_CREATE_FILE);
	if (status != B_OK)
		return status;

	write_int32(&file, "Version", kSettingsVersion);
	for (const BoolSetting& setting : kBoolSettings)
		write_int32(&file, setting.name, this->*setting.member ? 1 : 0);

	uint8 frame[kFrameSize];
	frame_to_bytes(fFrame, frame);
	if (is_finite_frame(fFrame))
		(void)file.WriteAttr("WindowFrame", B_RECT_TYPE, 0, frame, sizeof(frame));
	(void)file.WriteAttr("FilePanelPath", B_STRING_TYPE, 0, fFilePanelPath.String(),
	                     size_t(fFilePanelPath.Length()) + 1);
	write_int32(&file, "Encoding", fEncoding);
	(void)file.WriteAttr("FileFilter", B_STRING_TYPE, 0, fFileFilter.String(),
	                     size_t(fFileFilter.Length()) + 1);
	for (const BoolSetting& setting : kLaterBoolSettings)
		write_int32(&file, setting.name, this->*setting.member ? 1 : 0);
	write_int32(&file, "ContextLines", uint32(fContextLines));

	(void)file.Sync(); // the settings are kept even if flushing fails
	(void)file.Unlock();
	return B_OK;
}

BList* Model::LoadHistory() const
{
	BList* items = new BList(kHistoryLimit);
	BFile file;
	if (OpenLocked(&file, B_READ_ONLY) != B_OK)
		return items;
	read_history(&file, items);
	return items; // closing the file releases the lock
}

status_t Model::SaveHistory(const BList* items) const
{
	if (items == nullptr)
		return B_BAD_VALUE;
	BFile file;
	status_t status = OpenLocked(&file, B_WRITE_ONLY | B_CREATE_FILE);
	if (status != B_OK)
		return status;
	return write_history(&file, items);
}

void Model::AddToHistory(const char* text)
{
	if (text == nullptr)
		return;
	BFile file;
	// One hold of the lock over the read and the write: a history that could not be read is
	// never replaced, and no other window's addition slips in between and is lost.
	if (OpenLocked(&file, B_READ_WRITE | B_CREATE_FILE) != B_OK)
		return;
	BList* items = new BList(kHistoryLimit);
	read_history(&file, items);
	for (int32 index = 0; index < items->CountItems(); index++) {
		BString* stored = static_cast<BString*>(items->ItemAt(index));
		if (stored != nullptr && strcmp(stored->String(), text) == 0) {
			items->RemoveItem(index);
			delete stored;
			break;
		}
	}
	// Only a history at exactly the limit loses its oldest text; a longer one written by
	// something else is kept whole.
	if (items->CountItems() == kHistoryLimit)
		delete static_cast<BString*>(items->RemoveItem(int32(0)));
	items->AddItem(new BString(text));

	(void)write_history(&file, items); // a history that cannot be saved is not worth a complaint
	FreeHistory(items);
}

void Model::FreeHistory(BList* items) const
{
	if (items == nullptr)
		return;
	for (int32 index = items->CountItems() - 1; index >= 0; index--)
		delete static_cast<BString*>(items->RemoveItem(index));
	delete items;
}
