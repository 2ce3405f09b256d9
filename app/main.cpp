// The program's entry: start the display, then run the application until its last window has
// gone.

#include <cstdio>

#include "app/GrepApp.h"
#include "platform/server/DisplayServer.h"

int main()
{
	if (start_display_server() != B_OK)
		return 1;

	GrepApp* app = new GrepApp();
	app->Run();
	delete app;

	stop_display_server();
	return 0;
}
