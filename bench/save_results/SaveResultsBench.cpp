// Saving a million result rows (1,000 files of 1,000 matching lines) from a real window: the
// time the window's thread spends copying the rows (the only part of a save that holds it), the
// longest round trip to the window while the saver's thread writes, against its round trip when
// idle, and the whole save's time in each format against writing the same number of bytes to
// the same folder with plain write(2) calls and an fsync. Prints every figure with the
// processor count.
//   build/bench/save_results/bench_save_results [folder] [rounds]

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "actions/ResultSnapshot.h"
#include "actions/ResultWriter.h"
#include "model/MessageCodes.h"
#include "platform/app/Application.h"
#include "platform/app/Messenger.h"
#include "platform/kernel/OS.h"
#include "window/GrepListView.h"
#include "window/GrepWindow.h"
#include "window/ResultListSnapshot.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 1000;
constexpr int kLinesPerFile = 1000;

// Counts the progress reports the window handles.
class CountingWindow : public GrepWindow {
public:
	explicit CountingWindow(BMessage* message) : GrepWindow(message) {}
	void MessageReceived(BMessage* message) override
	{
		if (message->what == MSG_SAVE_PROGRESS)
			fProgress++;
		GrepWindow::MessageReceived(message);
	}
	std::atomic<int> fProgress{0};
};

bigtime_t round_trip(BLooper* looper)
{
	const bigtime_t start = system_time();
	// A message the window handles without touching the rows, so that the round trip does
	// not hurry the copy.
	BMessage ping(MSG_STATUS_PULSE);
	BMessage reply;
	(void)BMessenger(looper).SendMessage(&ping, &reply, 30000000, 30000000);
	return system_time() - start;
}

double median(std::vector<double> values)
{
	std::sort(values.begin(), values.end());
	return values.empty() ? 0 : values[values.size() / 2];
}

// Writes `bytes` bytes to a new file in pieces of 256 KiB, then fsync: the disk's own cost.
double plain_write_ms(const fs::path& folder, uintmax_t bytes)
{
	const std::string chunk(256 * 1024, 'x');
	const fs::path path = folder / "plain.out";
	const bigtime_t start = system_time();
	int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
	for (uintmax_t done = 0; fd >= 0 && done < bytes;) {
		const size_t piece = size_t(std::min<uintmax_t>(chunk.size(), bytes - done));
		const ssize_t written = write(fd, chunk.data(), piece);
		if (written <= 0)
			break;
		done += uintmax_t(written);
	}
	if (fd >= 0) {
		(void)fsync(fd);
		close(fd);
	}
	const double ms = double(system_time() - start) / 1000.0;
	fs::remove(path);
	return ms;
}

} // namespace

int main(int argc, char** argv)
{
	char pattern[] = "/var/tmp/save-bench-XXXXXX";
	const fs::path root = mkdtemp(pattern);
	const fs::path folder = argc > 1 ? fs::path(argv[1]) : root / "out";
	const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
	fs::create_directories(folder);
	fs::create_directories(root / "config");
	setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
	BApplication app("application/x-vnd.quorvane.rummixfinder-save-bench");

	BMessage none;
	auto* window = new CountingWindow(&none);
	const std::string line = "needle in a line of an ordinary length, as source code has them";
	for (int file = 0; file < kFiles; file++) {
		const fs::path path = root / ("file" + std::to_string(file) + ".txt");
		std::ofstream(path) << "x";
		BMessage report(MSG_REPORT_RESULT);
		entry_ref ref;
		(void)get_ref_for_path(path.c_str(), &ref);
		report.AddRef("ref", &ref);
		for (int n = 1; n <= kLinesPerFile; n++)
			report.AddString("text", (std::to_string(n) + ":" + line + "\n").c_str());
		(void)BMessenger(window).SendMessage(&report);
	}
	std::vector<double> idle;
	for (int i = 0; i < 20; i++)
		idle.push_back(double(round_trip(window)) / 1000.0);

	printf("processors: %u; rows: %d files with %d lines each\n",
	       std::thread::hardware_concurrency(), kFiles, kLinesPerFile);
	printf("idle round trip to the window: median %.2f ms\n", median(idle));

	std::vector<double> copies;
	for (int i = 0; i < rounds; i++) {
		window->Lock();
		auto* list = dynamic_cast<GrepListView*>(window->FindView("SearchResults"));
		const bigtime_t start = system_time();
		std::unique_ptr<ResultSnapshot> snapshot = snapshot_of_results(list);
		copies.push_back(double(system_time() - start) / 1000.0);
		window->Unlock();
	}
	printf("copying the rows in the window's thread: median %.1f ms\n", median(copies));

	using Format = ResultWriter::Format;
	for (Format format : {Format::Text, Format::Csv, Format::Json}) {
		std::vector<double> saves, worst, plain, ratios;
		int progress = 0;
		const std::string name = std::string("results.") + ResultWriter::ExtensionOf(format);
		for (int i = 0; i < rounds; i++) {
			window->fProgress = 0;
			BMessage request(MSG_SAVE_REQUESTED);
			entry_ref ref;
			(void)get_ref_for_path(folder.c_str(), &ref);
			request.AddRef("directory", &ref);
			request.AddString("name", name.c_str());
			const bigtime_t start = system_time();
			(void)BMessenger(window).SendMessage(&request);
			bigtime_t longest = 0;
			for (;;) {
				longest = std::max(longest, round_trip(window));
				window->Lock();
				const bool done = !window->IsSaving();
				window->Unlock();
				if (done)
					break;
				snooze(2000);
			}
			const double ms = double(system_time() - start) / 1000.0;
			saves.push_back(ms);
			worst.push_back(double(longest) / 1000.0);
			progress = window->fProgress;
			const double base = plain_write_ms(folder, fs::file_size(folder / name));
			plain.push_back(base);
			ratios.push_back(ms / base);
		}
		printf("%-5s %7.1f MB: save %.0f ms, plain write %.0f ms, ratio %.2f; longest round trip "
		       "during the save %.1f ms; %d progress reports\n",
		       ResultWriter::ExtensionOf(format), double(fs::file_size(folder / name)) / 1e6,
		       median(saves), median(plain), median(ratios), median(worst), progress);
	}

	window->Lock();
	window->Quit();
	std::error_code ignored;
	fs::remove_all(root, ignored);
	return 0;
}
