// A small application for the roster tests. It logs what the platform delivers to the file
// named by TEST_APP_LOG, one line per event ("<pid> <event> <details>"), and answers a few test
// messages. TEST_APP_MODE=ready-quit makes it quit right after ReadyToRun.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/app/Application.h"
#include "platform/storage/Path.h"

namespace {

enum : uint32 {
	kEcho = four_char_code("ECHO"),
	kSlow = four_char_code("SLOW"),
	kNote = four_char_code("NOTE"),
	kAddWindow = four_char_code("WIN+"),
};

// The whole line is built first and handed to one write on an O_APPEND descriptor, so processes
// sharing the log add at its end instead of overwriting each other. Without TEST_APP_LOG, or when
// the file cannot be opened, the event is dropped and the application carries on.
void log_line(const std::string& text)
{
	const char* path = getenv("TEST_APP_LOG");
	if (path == nullptr)
		return;
	std::string line = std::to_string(getpid()) + " " + text + "\n";
	int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
	if (fd < 0)
		return;
	(void)!write(fd, line.data(), line.size());
	close(fd);
}

// A looper that counts as a window and answers "Title" and "Frame" for scripting.
class TestWindow : public BLooper {
public:
	explicit TestWindow(const char* title) : BLooper(title) { SetIsWindowLooper(); }

	// Returning this ends the resolution here, so the scripting message reaches MessageReceived
	// below with its specifier still readable. Other properties go to the base class.
	BHandler* ResolveSpecifier(BMessage* message, int32 index, BMessage* specifier, int32 what,
	                           const char* property) override
	{
		if (strcmp(property, "Title") == 0 || strcmp(property, "Frame") == 0)
			return this;
		return BLooper::ResolveSpecifier(message, index, specifier, what, property);
	}

	void MessageReceived(BMessage* message) override
	{
		int32 index = 0;
		const char* property = nullptr;
		// True only when a current specifier exists and names "Frame"; the branches below treat
		// everything else as the title.
		bool frame = message->GetCurrentSpecifier(&index, nullptr, nullptr, &property) == B_OK &&
		             property != nullptr && strcmp(property, "Frame") == 0;
		if (message->what == B_GET_PROPERTY) {
			BMessage reply(B_REPLY);
			if (frame)
				reply.AddRect("result", fFrame);
			else
				reply.AddString("result", Name());
			reply.AddInt32("error", B_OK);
			(void)message->SendReply(&reply);
			return;
		}
		if (message->what == B_SET_PROPERTY) {
			status_t error = B_OK;
			const char* text = nullptr;
			if (frame)
				error = message->FindRect("data", &fFrame);
			else if (message->FindString("data", &text) == B_OK)
				SetName(text);
			// A frame request without a usable rectangle fails in FindRect, and that status picks
			// the reply code as well as filling "error".
			BMessage reply(error == B_OK ? B_REPLY : B_MESSAGE_NOT_UNDERSTOOD);
			reply.AddInt32("error", error);
			(void)message->SendReply(&reply);
			return;
		}
		if (message->what == 1000) {
			log_line(std::string("window-got 1000 ") + Name());
			return;
		}
		BLooper::MessageReceived(message);
	}

private:
	BRect fFrame{0, 0, 99, 49};
};

class TestApp : public BApplication {
public:
	TestApp(const char* signature) : BApplication(signature) {}

	void ArgvReceived(int32 argc, char** argv) override
	{
		std::string text = "argv";
		// Starts at 1 because argv[0] is the program name: {"app", "a", "b"} logs "argv a b", and
		// a bare {"app"} logs just "argv".
		for (int32 i = 1; i < argc; i++) {
			text += std::string(" ") + argv[i];
			// As the program reports missing files: on standard output, named by argv[0].
			printf("%s: got %s\n", argv[0], argv[i]);
		}
		log_line(text);
	}

	void RefsReceived(BMessage* message) override
	{
		std::string text = IsLaunching() ? "refs launching" : "refs running";
		entry_ref ref;
		// The first index without a ref ends the loop, so a message with no refs still logs its
		// prefix. A ref that yields no path shows as "?".
		for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; i++) {
			BPath path(&ref);
			text += std::string(" ") + (path.Path() != nullptr ? path.Path() : "?");
		}
		log_line(text);
	}

	void ReadyToRun() override
	{
		log_line("ready");
		const char* mode = getenv("TEST_APP_MODE");
		// Posting the request, rather than quitting here, lets this hook return first; the message
		// loop then handles the quit.
		if (mode != nullptr && strcmp(mode, "ready-quit") == 0)
			(void)PostMessage(B_QUIT_REQUESTED);
	}

	void MessageReceived(BMessage* message) override
	{
		switch (message->what) {
		case B_SILENT_RELAUNCH:
			log_line(IsLaunching() ? "silent launching" : "silent");
			return;
		case kEcho: {
			// Stays in place when the message has no "text", so the reply carries a string either
			// way.
			const char* text = "";
			(void)message->FindString("text", &text);
			BMessage reply(B_REPLY);
			reply.AddString("text", text);
			reply.AddInt32("team", getpid());
			(void)message->SendReply(&reply);
			return;
		}
		// Detaching takes the message from the looper, which would otherwise delete it once this
		// handler returns. From then on fKept owns it and the destructor frees it.
		case kSlow:
			// Kept unanswered until the application ends.
			fKept.push_back(DetachCurrentMessage());
			return;
		case kNote: {
			const char* text = "";
			(void)message->FindString("text", &text);
			log_line(std::string(IsLaunching() ? "note launching " : "note ") + text);
			return;
		}
		// The window is allocated with new because a running looper deletes itself when it quits.
		// The reply goes out after Run, so a sender that waits for it knows the window's loop has
		// been started.
		case kAddWindow: {
			const char* title = "window";
			(void)message->FindString("title", &title);
			(new TestWindow(title))->Run();
			BMessage reply(B_REPLY);
			(void)message->SendReply(&reply);
			return;
		}
		}
		BApplication::MessageReceived(message);
	}

	~TestApp() override
	{
		for (BMessage* message : fKept)
			delete message;
	}

private:
	std::vector<BMessage*> fKept;
};

} // namespace

int main()
{
	// The environment overrides the compiled-in signature, so one binary can stand in for several
	// applications.
	const char* signature = getenv("TEST_APP_SIGNATURE");
	TestApp app(signature != nullptr ? signature : TEST_APP_SIGNATURE);
	if (app.InitCheck() != B_OK)
		return 1;
	app.Run();
	// Reached only after the message loop has ended, so a process that was killed leaves no "end"
	// line.
	log_line("end");
	return 0;
}
