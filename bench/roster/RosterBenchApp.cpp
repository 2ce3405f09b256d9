// The application the roster benchmark talks to: it answers 'ECHO' with a reply and takes
// anything else without a word.

#include "platform/app/Application.h"

namespace {

class BenchApp : public BApplication {
public:
	BenchApp() : BApplication("application/x-vnd.bench-roster") {}

	void MessageReceived(BMessage* message) override
	{
		if (message->what == four_char_code("ECHO")) {
			BMessage reply(B_REPLY);
			(void)message->SendReply(&reply);
			return;
		}
		if (message->what == four_char_code("NOTE") || message->what == B_SILENT_RELAUNCH)
			return;
		BApplication::MessageReceived(message);
	}
};

} // namespace

int main()
{
	BenchApp app;
	app.Run();
	return 0;
}
