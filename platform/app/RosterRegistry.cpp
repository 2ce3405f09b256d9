/*
 * Keeps one small file per running application and turns those files back into the list of what
 * runs. WriteRecord flattens a record into a team's file; RunningApps scans the folder, decodes
 * each file through read_record and RecordFromMessage, and keeps a record only while its process
 * still has the start time written in it. FindRunning chooses from that list. Nothing is cached in
 * memory, so each query reads the folder again, and a query also deletes the files it finds stale.
 */
#include "platform/app/RosterRegistry.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include "platform/app/IpcFolder.h"
#include "platform/app/Roster.h"
#include "platform/kernel/ProcFile.h"
#include "platform/storage/StorageDefs.h"

namespace {

// Exclusive limit: a file of exactly 65536 bytes is already refused.
constexpr off_t kMaxRecordSize = 64 * 1024;

bool read_small_file(const std::string& path, std::vector<char>* data)
{
	// O_NOFOLLOW makes the open fail when the name itself is a symbolic link.
	int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
	if (fd < 0)
		return false;
	// The buffer is as large as the limit, so a read that fills it may have cut a longer file
	// short. That case is refused together with an empty file (0) and a read error (-1).
	data->resize(kMaxRecordSize);
	ssize_t count = read(fd, data->data(), data->size());
	close(fd);
	if (count <= 0 || count >= kMaxRecordSize)
		return false;
	data->resize(size_t(count));
	return true;
}

bool read_record(const std::string& path, roster_record* record)
{
	std::vector<char> data;
	if (!read_small_file(path, &data))
		return false;
	BMessage message;
	if (message.Unflatten(data.data(), ssize_t(data.size())) != B_OK)
		return false;
	return RosterRegistry::RecordFromMessage(message, record) == B_OK;
}

bool is_alive(const roster_record& record)
{
	return record.team > 0 && RosterRegistry::ProcessStartTime(record.team) == record.startTime;
}

// Results are ignored, as another process may have removed the files first. The app-<key> lock and
// socket are not touched here.
void remove_stale(const std::string& folder, team_id team)
{
	unlink(RosterRegistry::TeamRecordPath(folder, team).c_str());
	unlink(RosterRegistry::TeamSocketPath(folder, team).c_str());
}

} // namespace

status_t RosterRegistry::Folder(std::string* folder)
{
	return IpcFolder::Get(folder);
}

std::string RosterRegistry::SignatureKey(const char* signature)
{
	// FNV-1a over the lower-cased signature: short, fixed length, file-name safe.
	uint64 hash = 14695981039346656037ull;
	// A null signature hashes like an empty one. Lower-casing keeps the key in step with
	// SameSignature, which also ignores case.
	for (const char* c = signature; c != nullptr && *c != '\0'; c++) {
		// The inner cast matters: tolower is undefined for negative values other than EOF, which a
		// plain char above 127 can become.
		hash ^= uint8(tolower(uint8(*c)));
		hash *= 1099511628211ull;
	}
	// 16 hexadecimal digits and the terminator; %016llx pads with zeros, so the length is fixed.
	char text[17];
	snprintf(text, sizeof(text), "%016llx", (unsigned long long)hash);
	return text;
}

std::string RosterRegistry::TeamSocketPath(const std::string& folder, team_id team)
{
	return folder + "/team-" + std::to_string(team) + ".sock";
}

std::string RosterRegistry::TeamRecordPath(const std::string& folder, team_id team)
{
	return folder + "/team-" + std::to_string(team) + ".info";
}

std::string RosterRegistry::AppSocketPath(const std::string& folder, const char* signature)
{
	return folder + "/app-" + SignatureKey(signature) + ".sock";
}

std::string RosterRegistry::AppLockPath(const std::string& folder, const char* signature)
{
	return folder + "/app-" + SignatureKey(signature) + ".lock";
}

uint64 RosterRegistry::ProcessStartTime(pid_t pid)
{
	if (pid <= 0)
		return 0;
	// Index 19 for field 22 means that index 0 of the vector is the file's third field.
	constexpr size_t kStartTime = 19; // the file's 22nd field
	std::vector<std::string> fields;
	// A process on its way out cannot be read: it is no longer the one that registered.
	if (read_proc_stat(pid, &fields) != B_OK || fields.size() <= kStartTime)
		return 0;
	return strtoull(fields[kStartTime].c_str(), nullptr, 10);
}

bool RosterRegistry::SameSignature(const char* a, const char* b)
{
	return a != nullptr && b != nullptr && strcasecmp(a, b) == 0;
}

// Names and types here must match those RecordFromMessage looks for, or every record written is
// refused and then removed as stale.
void RosterRegistry::RecordToMessage(const roster_record& record, BMessage* message)
{
	message->MakeEmpty();
	message->AddString("signature", record.signature.c_str());
	message->AddInt32("team", record.team);
	message->AddUInt32("flags", record.flags);
	message->AddString("path", record.path.c_str());
	message->AddInt64("start", int64(record.startTime));
}

// All fields are required, and *record is assigned only after every check has passed, so a failure
// leaves it as it was.
status_t RosterRegistry::RecordFromMessage(const BMessage& message, roster_record* record)
{
	const char* signature = nullptr;
	const char* path = nullptr;
	int32 team = -1;
	uint32 flags = 0;
	int64 start = 0;
	if (message.FindString("signature", &signature) != B_OK ||
	    message.FindInt32("team", &team) != B_OK ||
	    message.FindUInt32("flags", 0, &flags) != B_OK ||
	    message.FindString("path", &path) != B_OK || message.FindInt64("start", 0, &start) != B_OK)
		return B_BAD_DATA;
	// The limit counts the terminator, as in app_info::signature, so the longest accepted
	// signature is B_MIME_TYPE_LENGTH - 1 characters.
	if (strlen(signature) >= size_t(B_MIME_TYPE_LENGTH))
		return B_BAD_DATA;
	record->signature = signature;
	record->team = team;
	record->flags = flags;
	record->path = path;
	record->startTime = uint64(start);
	return B_OK;
}

status_t RosterRegistry::WriteRecord(const std::string& folder, const roster_record& record)
{
	BMessage message;
	RecordToMessage(record, &message);
	ssize_t size = message.FlattenedSize();
	if (size <= 0)
		return B_ERROR;
	std::vector<char> data(static_cast<size_t>(size));
	status_t status = message.Flatten(data.data(), size);
	if (status != B_OK)
		return status;

	// Written whole under a temporary name and renamed, so a reader never sees half a record.
	std::string temporary = folder + "/.team-" + std::to_string(record.team) + ".XXXXXX";
	// mkostemp replaces the X's in place, so it needs a writable, terminated buffer. The name's
	// leading dot keeps RunningApps, which wants "team-" at the start, from taking the temporary
	// file for a record.
	std::vector<char> name(temporary.begin(), temporary.end());
	name.push_back('\0');
	int fd = mkostemp(name.data(), O_CLOEXEC);
	if (fd < 0)
		return B_FROM_POSIX_ERROR(errno);
	bool written = write(fd, data.data(), data.size()) == ssize_t(data.size());
	close(fd);
	if (!written || rename(name.data(), TeamRecordPath(folder, record.team).c_str()) != 0) {
		// errno is read before unlink can change it. A short write need not set errno, hence the
		// fixed B_IO_ERROR.
		status = written ? B_FROM_POSIX_ERROR(errno) : B_IO_ERROR;
		unlink(name.data());
		return status;
	}
	return B_OK;
}

std::vector<roster_record> RosterRegistry::RunningApps()
{
	std::vector<roster_record> records;
	std::string folder;
	// A folder that cannot be had or opened looks to the caller the same as no application
	// running.
	if (Folder(&folder) != B_OK)
		return records;
	DIR* dir = opendir(folder.c_str());
	if (dir == nullptr)
		return records;
	while (dirent* entry = readdir(dir)) {
		const char* name = entry->d_name;
		if (strncmp(name, "team-", 5) != 0)
			continue;
		size_t length = strlen(name);
		// 10 is "team-" plus ".info", so the prefix and the suffix cannot overlap in a shorter
		// name.
		if (length < 10 || strcmp(name + length - 5, ".info") != 0)
			continue;
		// atoi stops at the dot: "team-4711.info" gives 4711, which must equal the team stored
		// inside the record.
		team_id team = team_id(atoi(name + 5));
		roster_record record;
		if (!read_record(folder + "/" + name, &record) || record.team != team ||
		    !is_alive(record)) {
			remove_stale(folder, team);
			continue;
		}
		records.push_back(record);
	}
	closedir(dir);
	// readdir gives no useful order, and FindRunning relies on this one to settle ties by the
	// lowest team.
	std::sort(records.begin(), records.end(),
	          [](const roster_record& a, const roster_record& b) { return a.team < b.team; });
	return records;
}

// A negative team or a null signature leaves that condition out; when both are given, both must
// match. *record is written only when something matches.
bool RosterRegistry::FindRunning(const char* signature, team_id team, roster_record* record)
{
	bool found = false;
	for (const roster_record& candidate : RunningApps()) {
		if (team >= 0 && candidate.team != team)
			continue;
		if (signature != nullptr && !SameSignature(signature, candidate.signature.c_str()))
			continue;
		// Exclusive launch counts as single too; only B_MULTIPLE_LAUNCH is second choice. With
		// team 100 multiple and team 200 single, 100 is taken first, then 200 replaces it and ends
		// the search. With 100 and 300 both multiple, 100 stays.
		bool single = (candidate.flags & B_LAUNCH_MASK) != B_MULTIPLE_LAUNCH;
		if (!found || single) {
			*record = candidate;
			found = true;
			if (single)
				break;
		}
	}
	return found;
}
