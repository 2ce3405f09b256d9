#include "platform/tracker/FileManagerPresenter.h"

#include <cstdio>

#include "platform/app/RosterLauncher.h"
#include "platform/tracker/FileUri.h"

namespace {

enum : uint32 {
	kMsgShowFolder = 'TshF',
	kMsgShowItems = 'TshI',
};

} // namespace

FileManagerPresenter::FileManagerPresenter(std::unique_ptr<FileManagerBus> bus)
    : BLooper("file manager presenter"), fBus(std::move(bus))
{
}

status_t FileManagerPresenter::ShowFolder(const std::string& folder)
{
	BMessage message(kMsgShowFolder);
	message.AddString("folder", folder.c_str());
	return PostMessage(&message);
}

status_t FileManagerPresenter::ShowItems(const std::string& folder,
                                         const std::vector<std::string>& files)
{
	BMessage message(kMsgShowItems);
	message.AddString("folder", folder.c_str());
	for (const std::string& file : files)
		message.AddString("file", file.c_str());
	return PostMessage(&message);
}

void FileManagerPresenter::MessageReceived(BMessage* message)
{
	BString folder;
	if ((message->what != kMsgShowFolder && message->what != kMsgShowItems) ||
	    message->FindString("folder", &folder) != B_OK) {
		BLooper::MessageReceived(message);
		return;
	}
	if (message->what == kMsgShowFolder) {
		Present("ShowFolders", folder.String(), {folder.String()});
		return;
	}
	std::vector<std::string> files;
	BString file;
	for (int32 i = 0; message->FindString("file", i, &file) == B_OK; i++)
		files.emplace_back(file.String());
	if (files.empty()) {
		Present("ShowFolders", folder.String(), {folder.String()});
		return;
	}
	// A file manager that opens a window for each item would open a window per file: it
	// gets the first file, and with it the folder, once.
	if (files.size() > 1 && !fBus->SelectsManyInOneWindow())
		files.resize(1);
	Present("ShowItems", folder.String(), files);
}

void FileManagerPresenter::Present(const char* method, const std::string& folder,
                                   const std::vector<std::string>& paths)
{
	std::vector<std::string> uris;
	for (const std::string& path : paths)
		uris.push_back(file_uri(path));
	std::string detail;
	switch (fBus->Call(method, uris, &detail)) {
	case bus_outcome::kShown:
		return;
	case bus_outcome::kNoAnswer:
		// The file manager may still be starting up and show it later; a second window from
		// another application would only be in the way.
		fprintf(stderr, "rummixfinder-tracker: the file manager did not answer %s: %s\n", method,
		        detail.c_str());
		return;
	case bus_outcome::kUnavailable:
		fprintf(stderr, "rummixfinder-tracker: %s through D-Bus failed (%s); opening the folder\n",
		        method, detail.c_str());
		OpenWithPreferredApplication(folder);
		return;
	}
}

void FileManagerPresenter::OpenWithPreferredApplication(const std::string& folder)
{
	std::string opener = RosterLauncher::FindInPath("xdg-open");
	status_t status = B_LAUNCH_FAILED_APP_NOT_FOUND;
	// An argument vector: the folder's name is never read by a shell.
	if (!opener.empty())
		status = RosterLauncher::Start(opener, {"xdg-open", folder}, nullptr, nullptr);
	if (status != B_OK)
		fprintf(stderr, "rummixfinder-tracker: could not start xdg-open for %s\n", folder.c_str());
}
