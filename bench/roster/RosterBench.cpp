// Costs of talking to another application, each beside a baseline measured in the same run:
// a round trip with reply to another process against one to a looper of this process, a
// one-way delivery, and a further launch of a running single-launch application (which hands
// over and exits) against starting /bin/true. Run with a private XDG_RUNTIME_DIR (made here).

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "platform/app/Looper.h"
#include "platform/app/Messenger.h"
#include "platform/app/Roster.h"
#include "platform/kernel/OS.h"

namespace {

// Runs every case against one background copy of BENCH_APP, which main starts and waits to see in
// the roster before any timing begins. The messaging cases reach it by signature, while the launch
// cases share one loop that starts a program and waits for its exit. That copy must outlive the
// benchmarks, so main stops it only after they end.
const char* kSignature = "application/x-vnd.bench-roster";
pid_t sServer = -1;

class EchoLooper : public BLooper {
public:
	EchoLooper() : BLooper("echo") {}
	void MessageReceived(BMessage* message) override
	{
		BMessage reply(B_REPLY);
		(void)message->SendReply(&reply);
	}
};

// Returns the child's pid without waiting, so the caller has to reap it. If exec fails, the child
// leaves with 127 through _exit, which skips the exit handlers and buffered output copied from the
// parent.
pid_t spawn(const char* program)
{
	pid_t pid = fork();
	if (pid == 0) {
		execl(program, program, static_cast<char*>(nullptr));
		_exit(127);
	}
	return pid;
}

void BM_RoundTripInProcess(benchmark::State& state)
{
	auto* looper = new EchoLooper();
	looper->Run();
	BMessenger messenger(nullptr, looper);
	for (auto _ : state) {
		BMessage request(four_char_code("ECHO"));
		BMessage reply;
		if (messenger.SendMessage(&request, &reply) != B_OK)
			state.SkipWithError("local send failed");
	}
	if (looper->Lock())
		looper->Quit();
}
BENCHMARK(BM_RoundTripInProcess)->Unit(benchmark::kMicrosecond);

void BM_RoundTripToAnotherApplication(benchmark::State& state)
{
	BMessenger messenger(kSignature);
	for (auto _ : state) {
		BMessage request(four_char_code("ECHO"));
		BMessage reply;
		if (messenger.SendMessage(&request, &reply) != B_OK)
			state.SkipWithError("remote send failed");
	}
}
BENCHMARK(BM_RoundTripToAnotherApplication)->Unit(benchmark::kMicrosecond);

void BM_DeliveryToAnotherApplication(benchmark::State& state)
{
	BMessenger messenger(kSignature);
	for (auto _ : state) {
		BMessage note(four_char_code("NOTE"));
		note.AddString("text", "a short note");
		if (messenger.SendMessage(&note) != B_OK)
			state.SkipWithError("remote delivery failed");
	}
}
BENCHMARK(BM_DeliveryToAnotherApplication)->Unit(benchmark::kMicrosecond);

// Each timing spans fork, exec and exit. A program that could not be executed shows up here as
// status 127 and marks the case as failed.
void run_to_end(benchmark::State& state, const char* program)
{
	for (auto _ : state) {
		pid_t pid = spawn(program);
		int status = 0;
		waitpid(pid, &status, 0);
		if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
			state.SkipWithError("the program failed");
	}
}

void BM_StartTrue(benchmark::State& state)
{
	run_to_end(state, "/bin/true");
}
BENCHMARK(BM_StartTrue)->Unit(benchmark::kMillisecond);

void BM_FurtherLaunchHandsOver(benchmark::State& state)
{
	// Relies on the copy started by main: without it, this launch would itself stay running and
	// the wait would not end.
	run_to_end(state, BENCH_APP);
}
BENCHMARK(BM_FurtherLaunchHandsOver)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
	// A writable array, since mkdtemp fills in the X's in place.
	char folder[] = "/tmp/rmx-roster-bench-XXXXXX";
	if (mkdtemp(folder) == nullptr)
		return 1;
	// Set before the spawn so that the child inherits the same folder.
	setenv("XDG_RUNTIME_DIR", folder, 1);
	sServer = spawn(BENCH_APP);
	// In microseconds: 10000000 is ten seconds, polled every 5 ms.
	bigtime_t deadline = system_time() + 10000000;
	while (!be_roster->IsRunning(kSignature) && system_time() < deadline)
		snooze(5000);
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	kill(sServer, SIGTERM);
	// Reaped first, so the server has exited before its folder is deleted.
	waitpid(sServer, nullptr, 0);
	std::string remove = std::string("rm -rf '") + folder + "'";
	return system(remove.c_str()) == 0 ? 0 : 1;
}
