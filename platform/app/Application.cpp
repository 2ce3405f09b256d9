#include "platform/app/Application.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

#include "platform/app/IpcServer.h"
#include "platform/app/MainLoop.h"
#include "platform/app/MessageQueue.h"
#include "platform/app/RosterLauncher.h"
#include "platform/app/RosterRegistry.h"
#include "platform/app/RosterTarget.h"
#include "platform/storage/AppFileInfo.h"
#include "platform/storage/File.h"

BApplication* be_app = nullptr;
BMessenger be_app_messenger;

namespace {

// Private codes of the application's own bookkeeping.
enum : uint32 {
	// The windows were asked to quit; "result" (bool) tells whether they all did.
	kMsgWindowsQuit = four_char_code("_AWQ"),
};

// How long a further launch tries to reach the running instance, and how long it waits for a
// window that was asked to quit to go.
constexpr bigtime_t kSingleLaunchTimeout = 5000000;
constexpr bigtime_t kForwardTimeout = 5000000;
constexpr bigtime_t kWindowGoneTimeout = 2000000;
constexpr bigtime_t kScriptingReplyTimeout = 60000000;
constexpr bigtime_t kArgvHandledTimeout = 10000000;

std::atomic<MainLoop*> sMainLoop{nullptr};

std::vector<std::string> read_command_line()
{
	std::ifstream in("/proc/self/cmdline", std::ios::binary);
	std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	std::vector<std::string> argv;
	size_t start = 0;
	while (start < text.size()) {
		size_t end = text.find('\0', start);
		if (end == std::string::npos)
			end = text.size();
		argv.push_back(text.substr(start, end - start));
		start = end + 1;
	}
	return argv;
}

std::string current_folder()
{
	char cwd[PATH_MAX];
	return getcwd(cwd, sizeof(cwd)) != nullptr ? std::string(cwd) : std::string();
}

std::string own_executable()
{
	char path[PATH_MAX];
	ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
	if (length <= 0)
		return std::string();
	path[length] = '\0';
	return path;
}

bool single_launch(uint32 flags)
{
	return (flags & B_LAUNCH_MASK) != B_MULTIPLE_LAUNCH;
}

void reply_error(BMessage* message, status_t error, const char* text)
{
	BMessage reply(B_MESSAGE_NOT_UNDERSTOOD);
	reply.AddInt32("error", error);
	reply.AddString("message", text);
	(void)message->SendReply(&reply); // nobody may be waiting
}

// The window looper at index; the caller holds the looper list.
BLooper* window_at_locked(int32 index)
{
	if (index < 0)
		return nullptr;
	for (int32 i = 0; i < BLooper::CountLoopers(); i++) {
		BLooper* looper = BLooper::LooperAt(i);
		if (looper != nullptr && looper->IsWindowLooper() && index-- == 0)
			return looper;
	}
	return nullptr;
}

// Asks one window to quit and waits until it has gone; false when it refused.
bool ask_window_to_quit(const BMessenger& window)
{
	if (!window.LockTarget())
		return true; // gone already
	BLooper* looper = nullptr;
	(void)window.Target(&looper);
	if (looper != nullptr && !looper->IsRunning()) {
		// Never shown, so no thread of its own to ask: ask it here, with its lock held.
		if (!looper->QuitRequested()) {
			looper->Unlock();
			return false;
		}
		looper->Quit();
		return true;
	}
	if (looper != nullptr)
		looper->Unlock();
	BMessage reply;
	if (window.SendMessage(B_QUIT_REQUESTED, &reply) != B_OK)
		return true; // it went meanwhile
	bool granted = true;
	if (reply.FindBool("result", &granted) == B_OK && !granted)
		return false;
	bigtime_t deadline = system_time() + kWindowGoneTimeout;
	while (window.IsValid()) {
		if (system_time() > deadline)
			return false;
		snooze(5000);
	}
	return true;
}

} // namespace

// The application's place in the roster: its sockets, its record and, for a single-launch
// application, the lock that makes it the one instance.
struct BApplication::Registration {
	std::string folder;
	int lockFd = -1;
	std::unique_ptr<IpcServer> server;
	roster_record record;

	~Registration() { Withdraw(); }

	void Withdraw()
	{
		if (server != nullptr)
			server->Stop();
		server.reset();
		if (!folder.empty() && record.team > 0)
			unlink(RosterRegistry::TeamRecordPath(folder, record.team).c_str());
		// The lock goes last, so a new instance never finds our socket half removed.
		if (lockFd >= 0)
			close(lockFd);
		lockFd = -1;
		folder.clear();
	}
};

BApplication::BApplication(const char* signature) : BLooper("application")
{
	InitObject(signature, nullptr);
}

BApplication::BApplication(const char* signature, status_t* error) : BLooper("application")
{
	InitObject(signature, error);
}

BApplication::~BApplication()
{
	if (fRegistration != nullptr)
		fRegistration->Withdraw();
	fRegistration.reset();
	if (be_app == this) {
		be_app = nullptr;
		be_app_messenger = BMessenger();
	}
}

void BApplication::InitObject(const char* signature, status_t* error)
{
	auto fail = [&](status_t status) {
		fInitStatus = status;
		if (error != nullptr)
			*error = status;
	};
	if (signature == nullptr || strncasecmp(signature, "application/", 12) != 0 ||
	    strlen(signature) >= size_t(B_MIME_TYPE_LENGTH)) {
		fail(B_BAD_VALUE);
		return;
	}
	if (be_app != nullptr) {
		fail(B_ALREADY_RUNNING);
		return;
	}
	fSignature = signature;
	be_app = this;
	be_app_messenger = BMessenger(this);
	// Makes sure the roster (and with it the remote messenger resolver) exists.
	(void)be_roster;

	// The launch mode comes from the identity embedded in the executable; a program without
	// one (a test, a tool) may run many times.
	std::string executable = own_executable();
	fLaunchFlags = B_MULTIPLE_LAUNCH;
	{
		BFile file(executable.c_str(), B_READ_ONLY);
		app_identity identity;
		if (file.InitCheck() == B_OK && read_app_identity(&file, &identity) == B_OK)
			fLaunchFlags = identity.flags;
	}

	std::vector<std::string> argv = read_command_line();
	BMessage launchMessage;
	bool hasLaunchMessage = RosterLauncher::TakeLaunchMessage(&launchMessage) == B_OK;
	fStartupMessages.clear();
	if (argv.size() > 1) {
		BMessage message(B_ARGV_RECEIVED);
		for (const std::string& argument : argv)
			message.AddString("argv", argument.c_str());
		message.AddInt32("argc", int32(argv.size()));
		message.AddString("cwd", current_folder().c_str());
		fStartupMessages.push_back(message);
	}
	if (hasLaunchMessage)
		fStartupMessages.push_back(launchMessage);

	fRegistration = std::make_unique<Registration>();
	fRegistration->record.team = getpid();
	fRegistration->record.flags = fLaunchFlags;
	fRegistration->record.signature = signature;
	fRegistration->record.path = executable;
	fRegistration->record.startTime = RosterRegistry::ProcessStartTime(getpid());
	if (Register() == B_OK) {
		// Registered: the start-up messages go first, before anything another launch hands us.
		QueueStartupMessages();
		(void)fRegistration->server->Start();
	} else {
		// Without the roster folder the application still works, alone.
		fRegistration.reset();
		QueueStartupMessages();
	}
	fInitStatus = B_OK;
	if (error != nullptr)
		*error = B_OK;
}

status_t BApplication::Register()
{
	Registration& registration = *fRegistration;
	status_t status = RosterRegistry::Folder(&registration.folder);
	if (status != B_OK)
		return status;
	bool primary = false;
	if (single_launch(fLaunchFlags)) {
		std::string lockPath = RosterRegistry::AppLockPath(registration.folder, Signature());
		std::string socketPath = RosterRegistry::AppSocketPath(registration.folder, Signature());
		int lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
		if (lockFd < 0)
			return B_FROM_POSIX_ERROR(errno);
		bigtime_t deadline = system_time() + kSingleLaunchTimeout;
		while (!primary && system_time() < deadline) {
			if (flock(lockFd, LOCK_EX | LOCK_NB) == 0) {
				primary = true;
				break;
			}
			// Another instance holds the lock: hand it our start-up and end here.
			if (ForwardStartup(socketPath) == B_OK) {
				// _exit, not exit: the display may be up already, and its global objects must
				// not be torn down under it while this constructor has not returned.
				fflush(stdout);
				fflush(stderr);
				_exit(0);
			}
			// It is still starting, or on its way out: try again shortly.
			snooze(10000);
		}
		if (primary)
			registration.lockFd = lockFd;
		else
			close(lockFd);
	}

	registration.server = std::make_unique<IpcServer>(be_app_messenger, registration.record);
	status = registration.server->Listen(
	    RosterRegistry::TeamSocketPath(registration.folder, registration.record.team));
	if (status == B_OK && primary) {
		status = registration.server->Listen(
		    RosterRegistry::AppSocketPath(registration.folder, Signature()));
	}
	if (status == B_OK)
		status = RosterRegistry::WriteRecord(registration.folder, registration.record);
	return status;
}

status_t BApplication::ForwardStartup(const std::string& socketPath)
{
	std::vector<BMessage> messages = fStartupMessages;
	if (messages.empty())
		messages.push_back(BMessage(B_SILENT_RELAUNCH));
	for (const BMessage& message : messages) {
		// The arguments travel with our standard output, and we wait until they have been
		// handled, so what the application says about them appears here, before we end.
		status_t status = message.what == B_ARGV_RECEIVED
		                      ? RosterTarget::DeliverAndWait(socketPath, message, STDOUT_FILENO,
		                                                     kForwardTimeout, kArgvHandledTimeout)
		                      : RosterTarget::DeliverTo(socketPath, message, kForwardTimeout);
		if (status != B_OK)
			return status;
	}
	return B_OK;
}

void BApplication::QueueStartupMessages()
{
	// Refused only while the application quits already.
	for (BMessage& message : fStartupMessages)
		(void)PostMessage(&message);
	fStartupMessages.clear();
	(void)PostMessage(B_READY_TO_RUN);
}

thread_id BApplication::Run()
{
	if (fInitStatus != B_OK)
		return fInitStatus;
	fRan = true;
	MainLoop* loop = sMainLoop.load();
	if (loop != nullptr)
		RunWithMainLoop(loop);
	else
		Loop();
	// Once the loop has ended, a further launch starts a new instance instead of handing its
	// message to this one.
	if (fRegistration != nullptr)
		fRegistration->Withdraw();
	return Thread();
}

void BApplication::RunWithMainLoop(MainLoop* loop)
{
	Queue()->SetWakeUp([loop] { loop->Wake(); });
	loop->Run([this, loop] {
		if (!DispatchQueuedMessages())
			loop->Stop();
	});
	Queue()->SetWakeUp(nullptr);
}

void BApplication::Quit()
{
	RefuseDeliveries();
	// The application object belongs to main, which deletes it after Run; a looper that never
	// ran would delete itself here.
	if (!fRan)
		return;
	BLooper::Quit();
}

void BApplication::RefuseDeliveries()
{
	if (fRegistration != nullptr && fRegistration->server != nullptr)
		fRegistration->server->RefuseDeliveries();
}

void BApplication::AcceptDeliveries()
{
	if (fRegistration != nullptr && fRegistration->server != nullptr)
		fRegistration->server->AcceptDeliveries();
}

bool BApplication::QuitRequested()
{
	if (CountWindows() == 0)
		return true;
	if (!fAskingWindows.exchange(true))
		AskWindowsToQuit();
	return false;
}

void BApplication::AskWindowsToQuit()
{
	std::vector<BMessenger> windows;
	LockLooperList();
	for (int32 i = 0; i < CountLoopers(); i++) {
		BLooper* looper = LooperAt(i);
		if (looper != nullptr && looper->IsWindowLooper())
			windows.push_back(BMessenger(nullptr, looper));
	}
	UnlockLooperList();
	// Each window answers in its own thread; waiting for them here would stall the main thread
	// (and with it the display), so a helper waits and reports back.
	BMessenger self(this);
	std::thread([windows, self]() {
		bool allQuit = true;
		for (const BMessenger& window : windows) {
			if (!ask_window_to_quit(window)) {
				allQuit = false;
				break;
			}
		}
		BMessage done(kMsgWindowsQuit);
		done.AddBool("result", allQuit);
		(void)self.SendMessage(&done); // refused only while the application quits already
	}).detach();
}

void BApplication::ReadyToRun()
{
}

void BApplication::ArgvReceived(int32, char**)
{
}

void BApplication::RefsReceived(BMessage*)
{
}

void BApplication::AboutRequested()
{
}

void BApplication::MessageReceived(BMessage* message)
{
	BLooper::MessageReceived(message);
}

void BApplication::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (handler != this && handler != nullptr) {
		BLooper::DispatchMessage(message, handler);
		return;
	}
	if (message->HasSpecifiers()) {
		DispatchScripting(message);
		return;
	}
	switch (message->what) {
	case B_ARGV_RECEIVED:
		DispatchArgv(message);
		break;
	case B_REFS_RECEIVED:
		RefsReceived(message);
		break;
	case B_READY_TO_RUN:
		if (fLaunching) {
			ReadyToRun();
			fLaunching = false;
		}
		break;
	case B_ABOUT_REQUESTED:
		AboutRequested();
		break;
	case kMsgWindowsQuit: {
		bool allQuit = false;
		(void)message->FindBool("result", &allQuit);
		fAskingWindows = false;
		// Asks again: a subclass's QuitRequested has its say, and a window opened
		// meanwhile is asked too.
		if (allQuit)
			(void)PostMessage(B_QUIT_REQUESTED); // refused only while quitting already
		break;
	}
	default:
		BLooper::DispatchMessage(message, handler);
		break;
	}
}

BHandler* BApplication::ResolveSpecifier(BMessage* message, int32 index, BMessage* specifier,
                                         int32 what, const char* property)
{
	// The application answers for its windows itself (DispatchScripting).
	if (property != nullptr && strcmp(property, "Window") == 0)
		return this;
	return BLooper::ResolveSpecifier(message, index, specifier, what, property);
}

status_t BApplication::GetSupportedSuites(BMessage* data)
{
	if (data == nullptr)
		return B_BAD_VALUE;
	data->AddString("suites", "suite/vnd.Be-application");
	return BLooper::GetSupportedSuites(data);
}

void BApplication::DispatchScripting(BMessage* message)
{
	int32 index = 0;
	int32 what = 0;
	const char* property = nullptr;
	BMessage specifier;
	if (message->GetCurrentSpecifier(&index, &specifier, &what, &property) != B_OK ||
	    property == nullptr || strcmp(property, "Window") != 0) {
		reply_error(message, B_BAD_SCRIPT_SYNTAX, "Didn't understand the specifier(s)");
		return;
	}
	if (what == B_DIRECT_SPECIFIER && message->what == B_COUNT_PROPERTIES) {
		BMessage reply(B_REPLY);
		reply.AddInt32("result", CountWindows());
		reply.AddInt32("error", B_OK);
		(void)message->SendReply(&reply);
		return;
	}
	int32 windowIndex = -1;
	if ((what != B_INDEX_SPECIFIER && what != B_REVERSE_INDEX_SPECIFIER) ||
	    specifier.FindInt32("index", &windowIndex) != B_OK) {
		reply_error(message, B_BAD_SCRIPT_SYNTAX, "Didn't understand the specifier(s)");
		return;
	}
	if (what == B_REVERSE_INDEX_SPECIFIER)
		windowIndex = CountWindows() - 1 - windowIndex;
	// The messenger is made while the looper list is held, so the window cannot go in between.
	BMessenger target;
	LockLooperList();
	BLooper* window = window_at_locked(windowIndex);
	if (window != nullptr)
		target = BMessenger(nullptr, window);
	UnlockLooperList();
	if (window == nullptr) {
		reply_error(message, B_BAD_INDEX, "Window index out of range");
		return;
	}
	(void)message->PopSpecifier();
	bool askName = !message->HasSpecifiers() && message->what == B_GET_PROPERTY;
	if (!askName && !message->IsSourceWaiting()) {
		BMessage forwarded(*message);
		// The sender waits for no reply, so a window gone meanwhile owes it none.
		(void)target.SendMessage(&forwarded);
		return;
	}
	BMessage* original = DetachCurrentMessage();
	if (original == nullptr) {
		reply_error(message, B_ERROR, "The request cannot be answered here");
		return;
	}
	// The window answers in its own thread, or under its own lock: a helper waits for it, so
	// that the application never waits on a window. Without further specifiers a get asks for
	// the window's name; anything else goes to the window as it is.
	std::thread([original, target, askName]() {
		BMessage reply(B_REPLY);
		status_t status = B_OK;
		if (askName) {
			BLooper* looper = nullptr;
			status = target.LockTarget() ? B_OK : B_BAD_INDEX;
			if (status == B_OK) {
				(void)target.Target(&looper);
				reply.AddString("result", looper != nullptr ? looper->Name() : "");
				reply.AddInt32("error", B_OK);
				if (looper != nullptr)
					looper->Unlock();
			}
		} else {
			BMessage forwarded(*original);
			status =
			    target.SendMessage(&forwarded, &reply, B_INFINITE_TIMEOUT, kScriptingReplyTimeout);
		}
		if (status == B_OK)
			(void)original->SendReply(&reply);
		else
			reply_error(original, status, "The window did not answer");
		delete original;
	}).detach();
}

void BApplication::DispatchArgv(BMessage* message)
{
	int32 argc = 0;
	while (message->HasString("argv", argc))
		argc++;
	if (argc == 0)
		return;
	// Paths typed in another folder (a further launch forwarded to us) are made absolute from
	// there, so they name what the user meant.
	const char* cwd = nullptr;
	std::string here = current_folder();
	if (message->FindString("cwd", &cwd) != B_OK || cwd == nullptr || here == cwd)
		cwd = nullptr;
	std::vector<std::string> storage;
	std::vector<std::string> typed;
	for (int32 i = 0; i < argc; i++) {
		const char* argument = nullptr;
		(void)message->FindString("argv", i, &argument);
		std::string text = argument != nullptr ? argument : "";
		typed.push_back(text);
		if (i > 0 && cwd != nullptr && !text.empty() && text[0] != '/')
			text = std::string(cwd) + "/" + text;
		storage.push_back(text);
	}
	std::vector<char*> argv;
	for (std::string& text : storage)
		argv.push_back(text.data());
	argv.push_back(nullptr);
	// A further launch passed its standard output: what is printed about its arguments goes to
	// the terminal the user typed them in.
	int32 output = -1;
	int saved = -1;
	if (message->FindInt32(IpcServer::kOutputField, &output) == B_OK && output >= 0) {
		(void)message->RemoveName(IpcServer::kOutputField);
		fflush(stdout);
		saved = dup(STDOUT_FILENO);
		if (saved >= 0 && dup2(output, STDOUT_FILENO) < 0) {
			close(saved);
			saved = -1;
		}
		close(output);
	}
	// Only arguments besides the program's name make an ArgvReceived.
	if (argc > 1) {
		fTypedArguments = std::move(typed);
		ArgvReceived(argc, argv.data());
		fTypedArguments.clear();
	}
	if (saved >= 0) {
		fflush(stdout);
		dup2(saved, STDOUT_FILENO);
		close(saved);
	}
}

const char* BApplication::TypedArgument(int32 index) const
{
	if (index < 0 || size_t(index) >= fTypedArguments.size())
		return nullptr;
	return fTypedArguments[size_t(index)].c_str();
}

bool BApplication::IsLaunching() const
{
	return fLaunching;
}

int32 BApplication::CountWindows() const
{
	int32 count = 0;
	LockLooperList();
	for (int32 i = 0; i < CountLoopers(); i++) {
		BLooper* looper = LooperAt(i);
		if (looper != nullptr && looper->IsWindowLooper())
			count++;
	}
	UnlockLooperList();
	return count;
}

BLooper* BApplication::WindowAt(int32 index) const
{
	LockLooperList();
	BLooper* found = window_at_locked(index);
	UnlockLooperList();
	return found;
}

status_t BApplication::GetAppInfo(app_info* info) const
{
	if (info == nullptr)
		return B_BAD_VALUE;
	if (fInitStatus != B_OK)
		return fInitStatus;
	*info = app_info();
	info->team = getpid();
	info->thread = Thread() >= 0 ? Thread() : info->team;
	info->flags = fLaunchFlags;
	snprintf(info->signature, sizeof(info->signature), "%s", fSignature.String());
	return get_ref_for_path(own_executable().c_str(), &info->ref);
}

void BApplication::SetMainLoop(MainLoop* loop)
{
	sMainLoop.store(loop);
}
