/*
 * Turns open requests and scripting messages into numbered windows, and hands what is to be shown
 * to a presenter thread. An open request only records a window; a Selection command shows it, or
 * the periodic tick does once it has waited long enough. DispatchMessage takes messages with
 * specifiers before the base class sees them, and notes when requests arrive. After a long idle
 * time the tick refuses deliveries and posts a message to the application; its handler quits, or
 * resumes if a request was dispatched in between.
 */
#include "platform/tracker/TrackerApp.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/storage/Path.h"
#include "platform/tracker/FileManagerBus.h"
#include "platform/tracker/FileManagerPresenter.h"

namespace {

enum : uint32 {
	kMsgTick = 'Ttck',
	kMsgQuitDrained = 'Tqdr',
};

// In microseconds, so a waiting folder may be shown about 0.2 s after its wait has ended.
constexpr bigtime_t kTickInterval = 200000;

void reply_error(BMessage* message, status_t error, const char* text)
{
	BMessage reply(B_MESSAGE_NOT_UNDERSTOOD);
	reply.AddInt32("error", error);
	reply.AddString("message", text);
	(void)message->SendReply(&reply); // nobody may be waiting
}

void reply_ok(BMessage* message, BMessage* reply)
{
	reply->AddInt32("error", B_OK);
	(void)message->SendReply(reply);
}

bool is_folder(const char* path)
{
	struct stat st;
	return path != nullptr && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// The current specifier if it is a direct one for property, and moves past it.
bool take_direct(BMessage* message, const char* property)
{
	int32 index = 0;
	int32 what = 0;
	const char* name = nullptr;
	// All checks come before the pop, so a specifier that does not match stays the current one.
	if (message->GetCurrentSpecifier(&index, nullptr, &what, &name) != B_OK || name == nullptr ||
	    what != B_DIRECT_SPECIFIER || strcmp(name, property) != 0)
		return false;
	(void)message->PopSpecifier();
	return true;
}

// The window number of an index specifier for "Window", and moves past it.
bool take_window(BMessage* message, int32* number)
{
	int32 index = 0;
	int32 what = 0;
	const char* name = nullptr;
	BMessage specifier;
	if (message->GetCurrentSpecifier(&index, &specifier, &what, &name) != B_OK || name == nullptr ||
	    what != B_INDEX_SPECIFIER || strcmp(name, "Window") != 0 ||
	    specifier.FindInt32("index", number) != B_OK)
		return false;
	(void)message->PopSpecifier();
	return true;
}

} // namespace

TrackerApp::TrackerApp(std::unique_ptr<FileManagerBus> bus)
    : BApplication(kSignature), fPresenter(new FileManagerPresenter(std::move(bus))),
      fLastRequest(system_time())
{
	(void)fPresenter->Run();
}

TrackerApp::~TrackerApp()
{
	// The ticker goes first, so that no further ticks are sent while the presenter works off its
	// queue.
	fTicker.reset();
	StopPresenter();
}

void TrackerApp::StopPresenter()
{
	if (fPresenter == nullptr)
		return;
	// Shows what is still queued, then ends its thread.
	if (fPresenter->Lock())
		fPresenter->Quit();
	// By the rules of BLooper, Quit() also deletes the looper, so the pointer must not be used
	// again. Null makes a second call return at once.
	fPresenter = nullptr;
}

void TrackerApp::ReadyToRun()
{
	fTicker = std::make_unique<BMessageRunner>(be_app_messenger, BMessage(kMsgTick), kTickInterval);
}

void TrackerApp::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (handler == this || handler == nullptr) {
		// OnScripting answers such a message and it goes no further, so the base class does not
		// try to resolve the specifiers itself.
		if (message->HasSpecifiers()) {
			NoteRequest();
			OnScripting(message);
			return;
		}
		switch (message->what) {
		case B_REFS_RECEIVED:
		case B_ARGV_RECEIVED:
		case B_SILENT_RELAUNCH:
			NoteRequest();
			break;
		default:
			break;
		}
	}
	BApplication::DispatchMessage(message, handler);
}

void TrackerApp::MessageReceived(BMessage* message)
{
	switch (message->what) {
	case kMsgTick:
		OnTick();
		break;
	case kMsgQuitDrained:
		OnQuitDrained();
		break;
	case B_SILENT_RELAUNCH:
		break;
	default:
		BApplication::MessageReceived(message);
		break;
	}
}

void TrackerApp::ArgvReceived(int32 argc, char** argv)
{
	// Folders named on the command line open as an open request would open them.
	char cwd[PATH_MAX];
	std::string here = getcwd(cwd, sizeof(cwd)) != nullptr ? cwd : "";
	for (int32 i = 1; i < argc; i++) {
		std::string path = argv[i];
		// A relative name is completed with the working directory: "docs" in /home becomes
		// /home/docs.
		if (!path.empty() && path[0] != '/')
			path = here + "/" + path;
		entry_ref ref;
		if (get_ref_for_path(path.c_str(), &ref) == B_OK)
			OpenFolder(ref);
		else
			fprintf(stderr, "rummixfinder-tracker: no such folder: %s\n", argv[i]);
	}
}

void TrackerApp::RefsReceived(BMessage* message)
{
	entry_ref ref;
	for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; i++)
		OpenFolder(ref);
}

void TrackerApp::OpenFolder(const entry_ref& ref)
{
	BPath path(&ref);
	// is_folder also turns down a null path, so Path() can be used freely after this check.
	if (!is_folder(path.Path())) {
		fprintf(stderr, "rummixfinder-tracker: not a folder, not opened: %s\n",
		        path.Path() != nullptr ? path.Path()
		        : ref.name != nullptr  ? ref.name
		                               : "?");
		return;
	}
	(void)fWindows.Open(ref, path.Path(), system_time());
}

void TrackerApp::OnScripting(BMessage* message)
{
	int32 number = 0;
	// The specifiers are consumed from the outside in: the window, then "Poses", then the property
	// below. Each successful take pops its specifier and makes the next one current, so the order
	// of these calls matters.
	if (!take_window(message, &number) || !take_direct(message, "Poses")) {
		reply_error(message, B_BAD_SCRIPT_SYNTAX, "Didn't understand the specifier(s)");
		return;
	}
	if (message->what == B_GET_PROPERTY && take_direct(message, "Path")) {
		OnGetFolder(message, number);
		return;
	}
	if (message->what == B_SET_PROPERTY && take_direct(message, "Selection")) {
		OnSetSelection(message, number);
		return;
	}
	reply_error(message, B_BAD_SCRIPT_SYNTAX, "Didn't understand the specifier(s)");
}

void TrackerApp::OnGetFolder(BMessage* message, int32 number)
{
	const tracker_window* window = fWindows.WindowAt(number);
	if (window == nullptr) {
		reply_error(message, B_BAD_INDEX, "Window index out of range");
		return;
	}
	BMessage reply(B_REPLY);
	reply.AddRef("result", &window->folder);
	reply_ok(message, &reply);
}

void TrackerApp::OnSetSelection(BMessage* message, int32 number)
{
	const tracker_window* window = fWindows.WindowAt(number);
	if (window == nullptr) {
		reply_error(message, B_BAD_INDEX, "Window index out of range");
		return;
	}
	std::vector<std::string> files;
	entry_ref ref;
	for (int32 i = 0; message->FindRef("data", i, &ref) == B_OK; i++) {
		BPath path(&ref);
		if (path.Path() != nullptr)
			files.emplace_back(path.Path());
	}
	// The reply goes out before anything is shown, and also when there turns out to be nothing to
	// show.
	BMessage reply(B_REPLY);
	reply_ok(message, &reply);

	// A folder already on the desktop for this request is not shown a second time.
	std::string folder = window->path;
	// This clears the window's flags, so of two selections that follow one open request, at most
	// the first gets past here.
	if (!fWindows.TakeForSelection(number))
		return;
	std::vector<std::string> selected = fWindows.FilesToSelect(number, files);
	if (selected.empty())
		(void)fPresenter->ShowFolder(folder);
	else
		(void)fPresenter->ShowItems(folder, selected);
}

void TrackerApp::OnTick()
{
	bigtime_t now = system_time();
	// TakeOverdue returns numbers of windows in the list, and nothing removes one during this
	// loop, so WindowAt is not null here.
	for (int32 number : fWindows.TakeOverdue(now, kSelectionWait))
		(void)fPresenter->ShowFolder(fWindows.WindowAt(number)->path);

	// While a drain is under way, later ticks must not start a second one.
	if (fDraining || now - fLastRequest < kIdleQuit)
		return;
	// Further deliveries are refused (a launcher then starts a new instance); what was taken
	// before is in the queue now, ahead of the message that ends the drain.
	fDraining = true;
	fRequestWhileDraining = false;
	RefuseDeliveries();
	(void)PostMessage(kMsgQuitDrained); // refused only while quitting already
}

void TrackerApp::OnQuitDrained()
{
	fDraining = false;
	// NoteRequest sets this when a request was dispatched ahead of this message. It has also
	// renewed fLastRequest, so the idle time starts over.
	if (fRequestWhileDraining) {
		// Someone still needs us: take deliveries again and stay.
		AcceptDeliveries();
		return;
	}
	fWindows.MakeEmpty();
	fTicker.reset();
	Quit();
}

void TrackerApp::NoteRequest()
{
	fLastRequest = system_time();
	if (fDraining)
		fRequestWhileDraining = true;
}
