// The file manager's stand-in: answers the search window's requests and shows the folders in
// the desktop's own file manager.

#include <memory>

#include "platform/tracker/SdBusFileManager.h"
#include "platform/tracker/TrackerApp.h"

int main()
{
	TrackerApp* app = new TrackerApp(std::make_unique<SdBusFileManager>());
	(void)app->Run();
	delete app;
	return 0;
}
