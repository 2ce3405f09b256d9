// Stands in for the text editor in the tests: an application with the editor's signature that
// writes each open request it gets, as "path line pid" (line "-" when none), to the file named
// by PE_RECORD.

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "platform/app/Application.h"
#include "platform/storage/Path.h"

namespace {

class PeRecorder : public BApplication {
public:
	PeRecorder() : BApplication("application/x-vnd.beunited.pe") {}

	void MessageReceived(BMessage* message) override
	{
		if (message->what != 'Cmdl') {
			BApplication::MessageReceived(message);
			return;
		}
		entry_ref ref;
		BPath path;
		if (message->FindRef("refs", &ref) == B_OK)
			path.SetTo(&ref);
		int32 line = 0;
		bool hasLine = message->FindInt32("line", &line) == B_OK;
		const char* record = getenv("PE_RECORD");
		if (FILE* file = record != nullptr ? fopen(record, "a") : nullptr) {
			if (hasLine)
				fprintf(file, "%s %d %d\n", path.Path() ? path.Path() : "?", int(line),
				        int(getpid()));
			else
				fprintf(file, "%s - %d\n", path.Path() ? path.Path() : "?", int(getpid()));
			fclose(file);
		}
	}
};

} // namespace

int main()
{
	PeRecorder* app = new PeRecorder();
	app->Run();
	delete app;
	return 0;
}
