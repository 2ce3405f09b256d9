// rummixfinder-pe: opens Rummixfinder's results in the user's text editor at the matching line.
// It needs a display only for its alert, so it also runs where none can be opened.

#include "platform/pe/PeApp.h"
#include "platform/server/DisplayServer.h"

int main()
{
	bool hasDisplay = start_display_server() == B_OK;
	PeApp* app = new PeApp(hasDisplay);
	app->Run();
	delete app;
	if (hasDisplay)
		stop_display_server();
	return 0;
}
