#include "tests/platform/tracker/FakeFileManager.h"

#include <chrono>
#include <ostream>
#include <systemd/sd-bus.h>

namespace {

constexpr const char* kName = "org.freedesktop.FileManager1";
constexpr const char* kObject = "/org/freedesktop/FileManager1";

} // namespace

FakeFileManager::~FakeFileManager()
{
	Stop();
}

status_t FakeFileManager::Start(const std::string& address)
{
	static const sd_bus_vtable vtable[] = {
	    SD_BUS_VTABLE_START(0),
	    SD_BUS_METHOD("ShowFolders", "ass", "", &FakeFileManager::OnCall,
	                  SD_BUS_VTABLE_UNPRIVILEGED),
	    SD_BUS_METHOD("ShowItems", "ass", "", &FakeFileManager::OnCall, SD_BUS_VTABLE_UNPRIVILEGED),
	    SD_BUS_METHOD("ShowItemProperties", "ass", "", &FakeFileManager::OnCall,
	                  SD_BUS_VTABLE_UNPRIVILEGED),
	    SD_BUS_VTABLE_END,
	};
	int result = sd_bus_new(&fBus);
	if (result >= 0)
		result = sd_bus_set_address(fBus, address.c_str());
	if (result >= 0)
		result = sd_bus_set_bus_client(fBus, 1);
	if (result >= 0)
		result = sd_bus_start(fBus);
	if (result >= 0)
		result = sd_bus_add_object_vtable(fBus, &fSlot, kObject, kName, vtable, this);
	if (result >= 0)
		result = sd_bus_request_name(fBus, kName, 0);
	if (result < 0) {
		Stop();
		return B_ERROR;
	}
	fStop = false;
	fThread = std::thread([this] { Serve(); });
	return B_OK;
}

void FakeFileManager::Stop()
{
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
	for (char** uri = uris; uri != nullptr && *uri != nullptr; uri++) {
		call.uris.emplace_back(*uri);
		free(*uri);
	}
	free(uris);
	const char* startupId = nullptr;
	result = sd_bus_message_read(message, "s", &startupId);
	if (result < 0)
		return result;
	{
		std::lock_guard<std::mutex> guard(self->fLock);
		self->fCalls.push_back(call);
	}
	self->fArrived.notify_all();
	return sd_bus_reply_method_return(message, "");
}

std::vector<file_manager_call> FakeFileManager::Calls()
{
	std::lock_guard<std::mutex> guard(fLock);
	return fCalls;
}

std::vector<file_manager_call> FakeFileManager::WaitForCalls(size_t count, bigtime_t timeout)
{
	std::unique_lock<std::mutex> guard(fLock);
	fArrived.wait_for(guard, std::chrono::microseconds(timeout),
	                  [&] { return fCalls.size() >= count; });
	return fCalls;
}

void PrintTo(const file_manager_call& call, std::ostream* out)
{
	*out << call.method << "(";
	for (size_t i = 0; i < call.uris.size(); i++)
		*out << (i > 0 ? ", " : "") << call.uris[i];
	*out << ")";
}
