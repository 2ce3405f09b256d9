/*
 * Sends FileManager1 method calls over one connection that is opened when first needed, and sorts
 * each result into shown, no answer or unavailable. Both public calls go through Connect first,
 * which keeps an open connection and replaces one that is no longer open. A separate query finds
 * the process that owns the service's name and compares the name of its executable with a short
 * list.
 */
#include "platform/tracker/SdBusFileManager.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <systemd/sd-bus.h>
#include <unistd.h>

namespace {

constexpr const char* kService = "org.freedesktop.FileManager1";
constexpr const char* kObject = "/org/freedesktop/FileManager1";
// sd-bus takes this timeout in microseconds, so it comes to 30 seconds.
constexpr uint64_t kCallTimeout = 30ull * 1000 * 1000;

// A timeout can show up as a local errno value or as a named D-Bus error, so both are checked.
bool is_no_answer(const sd_bus_error& error, int result)
{
	return result == -ETIMEDOUT || sd_bus_error_has_name(&error, SD_BUS_ERROR_NO_REPLY) ||
	       sd_bus_error_has_name(&error, SD_BUS_ERROR_TIMEOUT);
}

// The file managers that show all items of a ShowItems call in one window, selected.
constexpr const char* kSelectsManyInOneWindow[] = {"dolphin"};

std::string program_name(pid_t pid)
{
	char path[PATH_MAX];
	std::string link = "/proc/" + std::to_string(pid) + "/exe";
	// readlink adds no terminator, so one byte of the buffer is kept free for it.
	ssize_t length = readlink(link.c_str(), path, sizeof(path) - 1);
	if (length <= 0)
		return std::string();
	path[length] = '\0';
	const char* slash = strrchr(path, '/');
	return slash != nullptr ? slash + 1 : path;
}

} // namespace

SdBusFileManager::~SdBusFileManager()
{
	Disconnect();
}

bool SdBusFileManager::Connect(std::string* detail)
{
	if (fBus != nullptr && sd_bus_is_open(fBus) > 0)
		return true;
	Disconnect();
	int result = sd_bus_open_user(&fBus);
	if (result < 0) {
		fBus = nullptr;
		*detail = std::string("no session bus (") + strerror(-result) + ")";
		return false;
	}
	return true;
}

void SdBusFileManager::Disconnect()
{
	if (fBus != nullptr)
		sd_bus_flush_close_unref(fBus);
	fBus = nullptr;
}

bus_outcome SdBusFileManager::Call(const char* method, const std::vector<std::string>& uris,
                                   std::string* detail)
{
	if (!Connect(detail))
		return bus_outcome::kUnavailable;

	// The array only borrows the strings of uris, and sd-bus needs a null pointer at its end.
	std::vector<char*> strv;
	for (const std::string& uri : uris)
		strv.push_back(const_cast<char*>(uri.c_str()));
	strv.push_back(nullptr);

	sd_bus_message* call = nullptr;
	sd_bus_message* reply = nullptr;
	sd_bus_error error = SD_BUS_ERROR_NULL;
	int result = sd_bus_message_new_method_call(fBus, &call, kService, kObject, kService, method);
	// Each step runs only if the ones before it succeeded, so result keeps the first failure.
	if (result >= 0)
		result = sd_bus_message_append_strv(call, strv.data());
	if (result >= 0)
		result = sd_bus_message_append(call, "s", "");
	if (result >= 0)
		result = sd_bus_call(fBus, call, kCallTimeout, &error, &reply);

	bus_outcome outcome = bus_outcome::kShown;
	if (result < 0) {
		outcome = is_no_answer(error, result) ? bus_outcome::kNoAnswer : bus_outcome::kUnavailable;
		*detail = error.message != nullptr ? error.message : strerror(-result);
		// A broken connection is opened again by the next call.
		if (sd_bus_is_open(fBus) <= 0)
			Disconnect();
	}
	sd_bus_error_free(&error);
	// Unref accepts null, so the same cleanup serves a call that failed before either message
	// existed.
	sd_bus_message_unref(reply);
	sd_bus_message_unref(call);
	return outcome;
}

bool SdBusFileManager::SelectsManyInOneWindow()
{
	std::string detail;
	if (!Connect(&detail))
		return false;
	sd_bus_creds* creds = nullptr;
	pid_t pid = 0;
	bool many = false;
	if (sd_bus_get_name_creds(fBus, kService, SD_BUS_CREDS_PID, &creds) >= 0 &&
	    sd_bus_creds_get_pid(creds, &pid) >= 0) {
		std::string program = program_name(pid);
		for (const char* known : kSelectsManyInOneWindow)
			many = many || program == known;
	}
	sd_bus_creds_unref(creds);
	return many;
}
