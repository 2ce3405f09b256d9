// Starts the display server as the program does and reports the outcome by exit status:
// 0 when a display was opened, 1 when none could be.

#include "platform/server/DisplayServer.h"

int main()
{
	if (start_display_server() != B_OK)
		return 1;
	stop_display_server();
	return 0;
}
