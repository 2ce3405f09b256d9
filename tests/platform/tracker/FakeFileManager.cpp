/*
 * Serves a recording file manager on a D-Bus connection and reads its record back. Start connects,
 * registers the methods, takes the name and hands the connection to a thread running Serve, which
 * dispatches each incoming call to OnCall. OnCall appends a line to the record file and then
 * replies; read_file_manager_calls turns such lines back into calls, also while the file is still
 * growing. The connection has no lock, so Stop joins the thread before it releases anything.
 */
#include "tests/platform/tracker/FakeFileManager.h"

#include <fstream>
#include <iterator>
#include <ostream>
#include <systemd/sd-bus.h>

namespace {

// Used both as the interface of the registered methods and as the bus name requested.
constexpr const char* kName = "org.freedesktop.FileManager1";
constexpr const char* kObject = "/org/freedesktop/FileManager1";

} // namespace

FakeFileManager::~FakeFileManager()
{
	Stop();
}

status_t FakeFileManager::Start(const std::string& address, const std::string& record)
{
	fRecord = record;
	// Static because sd-bus keeps using the table after registration. Each method takes an array
	// of strings and a string, so one handler can read them all and tell them apart by member
	// name.
	static const sd_bus_vtable vtable[] = {
	    SD_BUS_VTABLE_START(0),
	    SD_BUS_METHOD("ShowFolders", "ass", "", &FakeFileManager::OnCall,
	                  SD_BUS_VTABLE_UNPRIVILEGED),
	    SD_BUS_METHOD("ShowItems", "ass", "", &FakeFileManager::OnCall, SD_BUS_VTABLE_UNPRIVILEGED),
	    SD_BUS_METHOD("ShowItemProperties", "ass", "", &FakeFileManager::OnCall,
	                  SD_BUS_VTABLE_UNPRIVILEGED),
	    SD_BUS_VTABLE_END,
	};
	// Each step runs only if the ones before it succeeded, and Stop cleans up after a failure at
	// any point.
	int result = sd_bus_new(&fBus);
	if (result >= 0)
		result = sd_bus_set_address(fBus, address.c_str());
	if (result >= 0)
		result = sd_bus_set_bus_client(fBus, 1);
	if (result >= 0)
		result = sd_bus_start(fBus);
	// Registered before the name is taken, so a caller that finds the name also finds the methods.
	if (result >= 0)
		result = sd_bus_add_object_vtable(fBus, &fSlot, kObject, kName, vtable, this);
	if (result >= 0)
		result = sd_bus_request_name(fBus, kName, 0);
	if (result < 0) {
		Stop();
		return B_ERROR;
	}
	std::ofstream(fRecord, std::ios::app).flush();
	// Cleared before the thread starts, since an earlier Stop leaves it set and Serve would return
	// at once.
	fStop = false;
	fThread = std::thread([this] { Serve(); });
	return B_OK;
}

void FakeFileManager::Stop()
{
	// The thread must end before the slot and the bus go, as it uses them. The pointers are
	// cleared so that a second Stop, such as the destructor's, does nothing.
	fStop = true;
	if (fThread.joinable())
		fThread.join();
	if (fSlot != nullptr)
		sd_bus_slot_unref(fSlot);
	fSlot = nullptr;
	if (fBus != nullptr)
		sd_bus_flush_close_unref(fBus);
	fBus = nullptr;
}

void FakeFileManager::Serve()
{
	while (!fStop) {
		int result = sd_bus_process(fBus, nullptr);
		if (result < 0)
			return;
		// Waits only when nothing was left to process, and for at most 50 ms, so that a set fStop
		// is soon noticed.
		if (result == 0)
			(void)sd_bus_wait(fBus, 50000);
	}
}

int FakeFileManager::OnCall(sd_bus_message* message, void* data, sd_bus_error*)
{
	auto* self = static_cast<FakeFileManager*>(data);
	file_manager_call call;
	call.method = sd_bus_message_get_member(message);
	char** uris = nullptr;
	int result = sd_bus_message_read_strv(message, &uris);
	if (result < 0)
		return result;
	// The strings and their array belong to this function, so both are freed; the array may be
	// null when the list is empty.
	for (char** uri = uris; uri != nullptr && *uri != nullptr; uri++) {
		call.uris.emplace_back(*uri);
		free(*uri);
	}
	free(uris);
	const char* startupId = nullptr;
	result = sd_bus_message_read(message, "s", &startupId);
	if (result < 0)
		return result;
	// Answered after it is on record, so that a caller that has its answer finds it there.
	std::string line = call.method;
	for (const std::string& uri : call.uris)
		line += "\t" + uri;
	// The temporary stream closes at the end of this statement, which puts the line in the file
	// before the reply is sent.
	std::ofstream(self->fRecord, std::ios::app) << line << "\n";
	return sd_bus_reply_method_return(message, "");
}

std::vector<file_manager_call> read_file_manager_calls(const std::string& record)
{
	std::ifstream in(record, std::ios::binary);
	std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	std::vector<file_manager_call> calls;
	// Whole lines only: one may be on its way.
	for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
	     start = end + 1) {
		std::string line = text.substr(start, end - start);
		file_manager_call call;
		size_t tab = line.find('\t');
		call.method = line.substr(0, tab);
		while (tab != std::string::npos) {
			size_t next = line.find('\t', tab + 1);
			// In "ShowItems\ta\tb" the tabs are at 9 and 11, so the first URI has 11 - 9 - 1 = 1
			// character; the last one runs to the end of the line.
			call.uris.push_back(
			    line.substr(tab + 1, next == std::string::npos ? next : next - tab - 1));
			tab = next;
		}
		calls.push_back(call);
	}
	return calls;
}

void PrintTo(const file_manager_call& call, std::ostream* out)
{
	*out << call.method << "(";
	for (size_t i = 0; i < call.uris.size(); i++)
		*out << (i > 0 ? ", " : "") << call.uris[i];
	*out << ")";
}
