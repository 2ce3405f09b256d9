// A report of a million matching lines turned into highlighted rows by the window and handed to
// the display: with the search text as a regular expression against the same text searched as a
// plain one (the baseline), in alternating rounds, each side with its own highlights. Prints the
// median time of each and their ratio, without and with the display server (Qt's offscreen
// platform) attached.
//
//   bench_highlight [lines] [rounds]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/MessageCodes.h"
#include "model/Model.h"
#include "platform/app/Application.h"
#include "platform/app/Messenger.h"
#include "platform/interface/OutlineListView.h"
#include "platform/interface/StringItem.h"
#include "platform/interface/TextControl.h"
#include "platform/kernel/OS.h"
#include "platform/server/DisplayServer.h"
#include "platform/server/QtDisplayConnection.h"
#include "window/GrepWindow.h"

namespace fs = std::filesystem;

namespace {

struct Mode {
	const char* name;
	const char* text;
	bool regularExpression;
};

// The same matches either way: "needle" in every line, case folded as by default.
const Mode kModes[] = {
    {"plain text", "needle", false},
    {"regular expression", "ne+dle|haystack", true},
};

std::string line_text(int32 i)
{
	return std::to_string(i + 1) + ":\tthe needle is in line " + std::to_string(i) +
	       " of the report\n";
}

void sync(BLooper* looper)
{
	BMessage ping('sync'), reply;
	(void)BMessenger(looper).SendMessage(&ping, &reply);
}

bool idle(GrepWindow* window)
{
	window->Lock();
	bool result = window->WindowModel()->fState == STATE_IDLE && window->Worker() == nullptr;
	window->Unlock();
	return result;
}

// Makes the window's highlighter for a mode: a search of an empty folder with its options.
void prepare(GrepWindow* window, const Mode& mode)
{
	window->Lock();
	window->WindowModel()->fRegularExpression = mode.regularExpression;
	window->WindowModel()->fShowContents = true;
	static_cast<BTextControl*>(window->FindView("SearchText"))->SetText(mode.text);
	window->Unlock();
	(void)window->PostMessage(MSG_START_CANCEL);
	sync(window);
	while (!idle(window))
		snooze(1000);
}

double handle_report(GrepWindow* window, const BMessage& report, int32 lines, bool displayed)
{
	const auto start = std::chrono::steady_clock::now();
	(void)window->PostMessage(const_cast<BMessage*>(&report));
	sync(window);
	if (displayed)
		display_server_connection()->Drain();
	const double seconds =
	    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	window->Lock();
	auto* list = static_cast<BOutlineListView*>(window->FindView("SearchResults"));
	int32 highlighted = 0;
	for (int32 i = 0; i < list->FullListCountItems(); i++) {
		auto* row = dynamic_cast<BStringItem*>(list->FullListItemAt(i));
		highlighted += row != nullptr && !row->Highlights().IsEmpty() ? 1 : 0;
	}
	list->MakeEmptyAndDeleteItems();
	window->Unlock();
	if (highlighted != lines)
		fprintf(stderr, "warning: %d of %d rows highlighted\n", int(highlighted), int(lines));
	if (displayed) {
		sync(window);
		display_server_connection()->Drain();
	}
	return seconds;
}

double median(std::vector<double> values)
{
	std::sort(values.begin(), values.end());
	return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
	const int32 lines = argc > 1 ? atoi(argv[1]) : 1000000;
	const int rounds = argc > 2 ? atoi(argv[2]) : 5;

	char pattern[] = "/tmp/bench-highlight-XXXXXX";
	const fs::path root = mkdtemp(pattern);
	for (const char* sub : {"home", "config", "run", "empty"})
		fs::create_directories(root / sub);
	fs::permissions(root / "run", fs::perms::owner_all);
	setenv("HOME", (root / "home").c_str(), 1);
	setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
	setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
	const std::string file = (root / "big.txt").string();
	std::ofstream(file) << "x\n";
	BApplication* app = new BApplication("application/x-vnd.quorvane.rummixfinder-bench-highlight");

	BMessage report(MSG_REPORT_RESULT);
	report.AddString("filename", file.c_str());
	entry_ref ref;
	(void)get_ref_for_path(file.c_str(), &ref);
	report.AddRef("ref", &ref);
	for (int32 i = 0; i < lines; i++)
		report.AddString("text", line_text(i).c_str());

	for (bool displayed : {false, true}) {
		if (displayed) {
			setenv("QT_QPA_PLATFORM", "offscreen", 1);
			if (start_display_server() != B_OK) {
				fprintf(stderr, "no display server\n");
				break;
			}
		}
		BMessage target;
		entry_ref folder;
		(void)get_ref_for_path((root / "empty").c_str(), &folder);
		target.AddRef("refs", &folder);
		GrepWindow* window = new GrepWindow(&target);
		std::vector<double> times[2];
		for (int round = 0; round < rounds; round++) {
			// Alternating which goes first, so that neither always meets a warm heap.
			for (int k = 0; k < 2; k++) {
				const int mode = (round + k) % 2;
				prepare(window, kModes[mode]);
				times[mode].push_back(handle_report(window, report, lines, displayed));
			}
		}
		const double plain = median(times[0]);
		const double expression = median(times[1]);
		printf("%s, %d rows, %d rounds: %s %.3f s, %s %.3f s, ratio %.3f\n",
		       displayed ? "shown by the display server" : "window only", int(lines), rounds,
		       kModes[0].name, plain, kModes[1].name, expression, expression / plain);
		fflush(stdout);
		window->Lock();
		window->Quit();
	}
	delete app;
	fs::remove_all(root);
	return 0;
}
