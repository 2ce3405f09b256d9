// The program's entry: run the application until its last window has gone, on the display.
//
// The application object comes first: a further launch hands its arguments to the running
// instance from inside that constructor and ends there, so it needs no display. SIGTERM, SIGINT
// and SIGHUP end the program as "Quit" does.

#include <cstdio>

#include "app/CommandLine.h"
#include "app/DescriptorLimit.h"
#include "app/GrepApp.h"
#include "app/QuitSignalWatcher.h"
#include "platform/server/DisplayServer.h"
#include "search/SearchPaths.h"

int main(int argc, char** argv)
{
	// --help and --version print and end here, before a display or a running instance is
	// looked for.
	if (CommandLine::PrintIfAsked(argc, argv))
		return 0;

	rlim_t limit = 0;
	if (DescriptorLimit::Ensure(&limit) != B_OK) {
		fprintf(stderr,
		        "Rummixfinder: it needs at least %lu open files, but the limit is %lu (see "
		        "ulimit -n).\n",
		        (unsigned long)DescriptorLimit::kNeeded, (unsigned long)limit);
		return 1;
	}

	GrepApp* app = new GrepApp();
	// What an instance that was killed left of its searches' temporary files goes now; a
	// running instance keeps its own.
	remove_abandoned_holders();
	if (start_display_server() != B_OK) {
		delete app;
		return 1;
	}

	QuitSignalWatcher signals;
	if (signals.Start(be_app_messenger) != B_OK)
		fprintf(stderr, "Rummixfinder: signals end the program without saving its settings.\n");
	app->Run();
	signals.Stop();
	delete app;

	stop_display_server();
	return 0;
}
