// The roster between real processes: single launch, launching by signature and by file,
// finding applications through desktop entries, messengers to other applications, and the
// safety of the transport (private folder, peer user check, stale sockets, malformed frames).

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "RosterTestSupport.h"
#include "platform/app/IpcFolder.h"
#include "platform/app/IpcSocket.h"
#include "platform/app/Looper.h"
#include "platform/app/Roster.h"
#include "platform/app/RosterRegistry.h"
#include "platform/app/RosterTarget.h"
#include "platform/kernel/OS.h"
#include "platform/support/List.h"

namespace {

const char* kSingle = "application/x-vnd.test-roster-single";
const char* kMulti = "application/x-vnd.test-roster-multi";

// Bounds for a delivery and for a reply that should come at once; generous, since the machine
// may be loaded (a slow reply that must time out uses its own short bound).
constexpr bigtime_t kDeliveryPatience = 20000000;
// Both bounds are in microseconds: 20 seconds for a delivery, 30 seconds for a reply.
constexpr bigtime_t kReplyPatience = 30000000;

// Message codes the helper programs act on: the first is answered with the text and the team, the
// second is answered too late for a short timeout, the third is written to the log.
enum : uint32 {
	kEcho = four_char_code("ECHO"),
	kSlow = four_char_code("SLOW"),
	kNote = four_char_code("NOTE"),
};

// The events of one process, without the pid.
std::vector<std::string> events_of(const std::vector<std::string>& lines, pid_t pid)
{
	std::vector<std::string> events;
	// The blank belongs to the prefix: for process 12 the line "12 ready" gives "ready", while
	// "123 ready" does not match.
	std::string prefix = std::to_string(pid) + " ";
	for (const std::string& line : lines) {
		// Searching backwards from position 0 can match at the start of the line alone, so this is
		// a test for a prefix.
		if (line.rfind(prefix, 0) == 0)
			events.push_back(line.substr(prefix.size()));
	}
	return events;
}

pid_t pid_of(const std::string& line)
{
	// atoi() stops at the blank after the number, so "4711 ready" gives 4711.
	return pid_t(atoi(line.c_str()));
}

int32 count_running(const char* signature)
{
	BList teams;
	be_roster->GetAppList(signature, &teams);
	return teams.CountItems();
}

entry_ref ref_for(const std::string& path)
{
	entry_ref ref;
	// ASSERT_EQ cannot be used in a function that returns a value, so a failure is recorded and
	// the ref is returned regardless.
	EXPECT_EQ(get_ref_for_path(path.c_str(), &ref), B_OK) << path;
	return ref;
}

class RosterTest : public RosterFixture {
protected:
	std::string RosterFolder() const { return fRoot + "/runtime/rummixfinder-roster"; }

	// Starts the single-launch helper and waits until it has started up.
	pid_t StartRunning(const std::string& cwd = "")
	{
		pid_t pid = Start(SINGLE_APP, {}, cwd);
		// A helper that does not get ready fails the test, but its pid is returned all the same,
		// so the caller carries on.
		EXPECT_TRUE(WaitForEvent(pid, "ready"));
		return pid;
	}

	void InstallDesktopEntry(const std::string& name, const std::string& body)
	{
		std::string folder = fRoot + "/data/applications";
		// The result is ignored because the folder may exist from an earlier entry; its parent has
		// to be there already.
		mkdir(folder.c_str(), 0700);
		WriteFile(folder + "/" + name, body);
	}
};

TEST_F(RosterTest, StartupMessagesArriveInOrder)
{
	WriteFile(fRoot + "/work/a.txt", "a");
	WriteFile(fRoot + "/work/b.txt", "b");
	BMessage refs(B_REFS_RECEIVED);
	entry_ref a = ref_for(fRoot + "/work/a.txt");
	entry_ref b = ref_for(fRoot + "/work/b.txt");
	refs.AddRef("refs", &a);
	refs.AddRef("refs", &b);
	BMessage note(kNote);
	note.AddString("text", "first");

	struct Row {
		const char* name;
		std::vector<std::string> args;
		// Null means that the helper is started directly with the arguments; otherwise the roster
		// launches it with this message.
		const BMessage* launchMessage;
		std::vector<std::string> expected;
	};
	std::string refsLine = "refs launching " + fRoot + "/work/a.txt " + fRoot + "/work/b.txt";
	const Row rows[] = {
	    {"no arguments", {}, nullptr, {"ready", "end"}},
	    {"arguments", {"a.txt", "missing"}, nullptr, {"argv a.txt missing", "ready", "end"}},
	    {"launch refs", {}, &refs, {refsLine, "ready", "end"}},
	    {"another first message", {}, &note, {"note launching first", "ready", "end"}},
	};
	// This mode makes the helper end by itself after it is ready, so its log can be compared as a
	// whole, up to the final "end".
	setenv("TEST_APP_MODE", "ready-quit", 1);
	for (const Row& row : rows) {
		SCOPED_TRACE(row.name);
		// The distance from the first row is its index, so the rows write to log-0 up to log-3 and
		// do not see each other's events.
		std::string log = fRoot + "/log-" + std::to_string(&row - rows);
		setenv("TEST_APP_LOG", log.c_str(), 1);
		pid_t pid = -1;
		if (row.launchMessage == nullptr) {
			pid = Start(SINGLE_APP, row.args);
			ASSERT_EQ(WaitExit(pid), 0);
		} else {
			team_id team = -1;
			entry_ref app = ref_for(SINGLE_APP);
			ASSERT_EQ(be_roster->Launch(&app, row.launchMessage, &team), B_OK);
			pid = team;
			// A program launched by the roster is not waited for by its exit status; its last log
			// event tells that it is done.
			ASSERT_TRUE(wait_until([&] {
				std::ifstream in(log);
				std::string text((std::istreambuf_iterator<char>(in)), {});
				return text.find(" end") != std::string::npos;
			}));
		}
		std::vector<std::string> lines;
		std::ifstream in(log);
		for (std::string line; std::getline(in, line);)
			lines.push_back(line);
		EXPECT_EQ(events_of(lines, pid), row.expected);
	}
}

TEST_F(RosterTest, FurtherLaunchHandsItsArgumentsToTheRunningInstance)
{
	mkdir((fRoot + "/work/a").c_str(), 0700);
	mkdir((fRoot + "/work/b").c_str(), 0700);
	mkdir((fRoot + "/work/b/sub").c_str(), 0700);
	WriteFile(fRoot + "/work/b/sub/file.txt", "x");
	// The two launches use different working folders, so a relative argument shows whose folder it
	// was resolved against.
	pid_t first = Start(SINGLE_APP, {}, fRoot + "/work/a", {}, fRoot + "/first-output");
	ASSERT_TRUE(WaitForEvent(first, "ready"));

	pid_t second = Start(SINGLE_APP, {"sub/file.txt", "/abs/path"}, fRoot + "/work/b", {},
	                     fRoot + "/second-output");
	// Exit status 0 means that the arguments were handed over; the second process does not become
	// an application of its own.
	EXPECT_EQ(WaitExit(second), 0);
	// What the running instance prints about the arguments reaches the terminal of the launch
	// that brought them, and is there by the time that launch has ended.
	std::ifstream secondOutput(fRoot + "/second-output");
	std::string printed((std::istreambuf_iterator<char>(secondOutput)), {});
	EXPECT_EQ(printed, std::string(SINGLE_APP) + ": got " + fRoot + "/work/b/sub/file.txt\n" +
	                       SINGLE_APP + ": got /abs/path\n");
	std::ifstream firstOutput(fRoot + "/first-output");
	EXPECT_EQ(std::string((std::istreambuf_iterator<char>(firstOutput)), {}), "");
	ASSERT_TRUE(WaitForEvent(first, "argv"));
	// The relative argument arrives as a full path below the second launch's folder; the absolute
	// one passes unchanged, although no such file exists.
	EXPECT_EQ(EventLines(first, "argv"),
	          std::vector<std::string>{std::to_string(first) + " argv " + fRoot +
	                                   "/work/b/sub/file.txt /abs/path"});

	// Without arguments there is nothing to pass on, and the running instance logs "silent"
	// instead of "argv".
	pid_t third = Start(SINGLE_APP, {}, fRoot + "/work/b");
	EXPECT_EQ(WaitExit(third), 0);
	EXPECT_TRUE(WaitForEvent(first, "silent"));

	// Neither later launch logged anything under its own pid, so neither got as far as starting
	// up.
	EXPECT_TRUE(events_of(Log(), second).empty());
	EXPECT_TRUE(events_of(Log(), third).empty());
	EXPECT_EQ(count_running(kSingle), 1);
	EXPECT_EQ(be_roster->TeamFor(kSingle), first);
}

TEST_F(RosterTest, SimultaneousLaunchesEndWithOneInstance)
{
	const int kLaunches = 5;
	std::vector<pid_t> pids;
	for (int i = 0; i < kLaunches; i++)
		pids.push_back(Start(SINGLE_APP));
	// Each launch that loses makes the survivor log one "silent": with 5 launches, 4 such lines
	// mean that the race is decided.
	ASSERT_TRUE(wait_until([&] { return LogLinesWith(" silent").size() == size_t(kLaunches - 1); }))
	    << "log has " << Log().size() << " lines";
	std::vector<std::string> ready = LogLinesWith(" ready");
	ASSERT_EQ(ready.size(), 1u);
	pid_t survivor = pid_of(ready[0]);
	for (pid_t pid : pids) {
		// The survivor keeps running, so waiting for its exit would not succeed.
		if (pid != survivor) {
			EXPECT_EQ(WaitExit(pid), 0);
		}
	}
	for (const std::string& line : LogLinesWith(" silent"))
		EXPECT_EQ(pid_of(line), survivor) << line;
	EXPECT_EQ(count_running(kSingle), 1);
	// With WNOHANG, waitpid() returns 0 for a child that is still running, and its pid if it has
	// ended.
	EXPECT_EQ(waitpid(survivor, nullptr, WNOHANG), 0) << "the instance must still run";
}

TEST_F(RosterTest, StaleSocketAndRecordsOfACrashedInstanceAreReplaced)
{
	// What a crashed instance leaves: its sockets, its lock file, its record.
	ASSERT_EQ(IpcFolder::MakeSafe(RosterFolder()), B_OK);
	std::string appSocket = RosterRegistry::AppSocketPath(RosterFolder(), kSingle);
	int fd = socket(AF_UNIX, SOCK_STREAM, 0);
	sockaddr_un address{};
	address.sun_family = AF_UNIX;
	strcpy(address.sun_path, appSocket.c_str());
	ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
	// Closing the descriptor leaves the socket file in place with nobody listening, which is the
	// state after a crash.
	close(fd);
	WriteFile(RosterRegistry::AppLockPath(RosterFolder(), kSingle), "");
	// A child that ends at once and is reaped yields a pid that was real but no longer has a
	// process. _exit() keeps the child from running the test program's own exit handlers and
	// flushing its copied buffers.
	pid_t dead = fork();
	if (dead == 0)
		_exit(0);
	waitpid(dead, nullptr, 0);
	roster_record stale;
	stale.team = dead;
	stale.signature = kSingle;
	stale.path = SINGLE_APP;
	stale.startTime = 12345;
	ASSERT_EQ(RosterRegistry::WriteRecord(RosterFolder(), stale), B_OK);
	// An ordinary file takes the place of the dead team's socket.
	WriteFile(RosterRegistry::TeamSocketPath(RosterFolder(), dead), "");

	pid_t running = StartRunning();
	// The lookup comes before the stat() below on purpose: a dead team's record is removed when it
	// is met.
	EXPECT_EQ(be_roster->TeamFor(kSingle), running);
	struct stat st;
	EXPECT_NE(stat(RosterRegistry::TeamRecordPath(RosterFolder(), dead).c_str(), &st), 0)
	    << "the dead team's record is removed when met";

	BMessage note(kNote);
	note.AddString("text", "through the replaced socket");
	// Delivers straight to the path that was stale, without a messenger, which shows that the new
	// instance listens there now.
	EXPECT_EQ(RosterTarget::DeliverTo(appSocket, note, kDeliveryPatience), B_OK);
	EXPECT_TRUE(WaitForEvent(running, "note through the replaced socket"));

	// One more launch shows that the single-launch rule holds again after the takeover.
	pid_t again = Start(SINGLE_APP);
	EXPECT_EQ(WaitExit(again), 0);
	EXPECT_TRUE(WaitForEvent(running, "silent"));
}

TEST_F(RosterTest, InstanceThatEndedIsReplacedByTheNextLaunch)
{
	pid_t first = StartRunning();
	// SIGKILL cannot be handled, so the instance has no chance to remove its socket and records.
	kill(first, SIGKILL);
	// WaitExit() reports death by a signal as 128 plus its number, here 128 + 9 = 137.
	ASSERT_EQ(WaitExit(first), 128 + SIGKILL);
	pid_t second = StartRunning();
	EXPECT_NE(second, first);
	EXPECT_EQ(be_roster->TeamFor(kSingle), second);
	EXPECT_EQ(count_running(kSingle), 1);
}

TEST_F(RosterTest, LaunchBySignatureStartsOnceThenDeliversToTheRunningApp)
{
	// Nothing runs under this signature yet, so the desktop entry is what leads the roster from
	// the signature to the program.
	InstallDesktopEntry(
	    "test-single.desktop",
	    "[Desktop Entry]\nType=Application\nName=Single\nExec=" + std::string(SINGLE_APP) +
	        " %F\nX-Rummixfinder-Signature=" + kSingle + "\n");
	BMessage first(kNote);
	first.AddString("text", "first");
	team_id team = -1;
	ASSERT_EQ(be_roster->Launch(kSingle, &first, &team), B_OK);
	ASSERT_GT(team, 0);
	ASSERT_TRUE(WaitForEvent(team, "ready"));
	// The message of the launch is handled before the application reports ready, and is marked as
	// the launching one.
	EXPECT_EQ(events_of(Log(), team), (std::vector<std::string>{"note launching first", "ready"}));
	// The next launch has to find the application registered; otherwise it would start a program
	// instead of delivering.
	ASSERT_TRUE(wait_until([&] { return be_roster->IsRunning(kSingle); }));

	BMessage second(kNote);
	second.AddString("text", "second");
	team_id again = -1;
	// The status is not B_OK although the message is delivered: it tells the caller that no new
	// process was started, and the team returned is that of the running one.
	EXPECT_EQ(be_roster->Launch(kSingle, &second, &again), B_ALREADY_RUNNING);
	EXPECT_EQ(again, team);
	EXPECT_TRUE(WaitForEvent(team, "note second"));
	EXPECT_EQ(count_running(kSingle), 1);

	app_info info;
	ASSERT_EQ(be_roster->GetAppInfo(kSingle, &info), B_OK);
	EXPECT_EQ(info.team, team);
	EXPECT_STREQ(info.signature, kSingle);
	// The flags are masked because they can hold more than the launch mode.
	EXPECT_EQ(info.flags & B_LAUNCH_MASK, uint32(B_SINGLE_LAUNCH));
	entry_ref app = ref_for(SINGLE_APP);
	EXPECT_TRUE(be_roster->IsRunning(&app));
	EXPECT_EQ(be_roster->TeamFor(&app), team);

	EXPECT_EQ(be_roster->Launch("application/x-vnd.test-not-installed", &second),
	          B_LAUNCH_FAILED_APP_NOT_FOUND);
}

TEST_F(RosterTest, FindAppReadsDesktopEntries)
{
	std::string spaced = fRoot + "/dir with space";
	mkdir(spaced.c_str(), 0700);
	std::string spacedApp = spaced + "/app";
	// The link provides a program under a path with blanks without copying it.
	ASSERT_EQ(symlink(MULTI_APP, spacedApp.c_str()), 0);

	struct Row {
		const char* name;
		std::string entry;
		const char* signature;
		std::string expected; // "" for not found
	};
	std::string head = "[Desktop Entry]\nType=Application\nName=T\n";
	// The first four rows must find a program. In the TryExec row, Exec names nothing that exists,
	// so the match has to come from the other key. The last four each spoil one condition:
	// visibility, the group the key stands in, the presence of the program, or the signature.
	const Row rows[] = {
	    {"Exec names the program",
	     head + "Exec=" + SINGLE_APP + " %F\nX-Rummixfinder-Signature=" + kSingle + "\n", kSingle,
	     SINGLE_APP},
	    {"signatures compare without case",
	     head + "Exec=" + SINGLE_APP +
	         "\nX-Rummixfinder-Signature=Application/X-Vnd.Test-Roster-Single\n",
	     kSingle, SINGLE_APP},
	    {"TryExec wins over Exec",
	     head + "TryExec=" + MULTI_APP +
	         "\nExec=/nonexistent/program\nX-Rummixfinder-Signature=" + kMulti + "\n",
	     kMulti, MULTI_APP},
	    {"quoted Exec with blanks",
	     head + "Exec=\"" + spacedApp + "\" %U\nX-Rummixfinder-Signature=" + kMulti + "\n", kMulti,
	     spacedApp},
	    {"hidden entries do not count",
	     head + "Hidden=true\nExec=" + SINGLE_APP + "\nX-Rummixfinder-Signature=" + kSingle + "\n",
	     kSingle, ""},
	    {"the key belongs to the main group",
	     head + "Exec=" + SINGLE_APP + "\n[Desktop Action x]\nX-Rummixfinder-Signature=" + kSingle +
	         "\n",
	     kSingle, ""},
	    {"a program that is not there",
	     head + "Exec=/nonexistent/program\nX-Rummixfinder-Signature=" + kSingle + "\n", kSingle,
	     ""},
	    {"another signature",
	     head + "Exec=" + SINGLE_APP + "\nX-Rummixfinder-Signature=" + kMulti + "\n", kSingle, ""},
	};
	for (const Row& row : rows) {
		SCOPED_TRACE(row.name);
		// The folder is removed for each row, so that an entry of the row before cannot answer the
		// search.
		std::string folder = fRoot + "/data/applications";
		(void)!system(("rm -rf '" + folder + "'").c_str());
		InstallDesktopEntry("test.desktop", row.entry);
		entry_ref found;
		status_t status = be_roster->FindApp(row.signature, &found);
		if (row.expected.empty()) {
			EXPECT_NE(status, B_OK);
			continue;
		}
		ASSERT_EQ(status, B_OK);
		entry_ref expected = ref_for(row.expected);
		EXPECT_EQ(found, expected);
	}

	// The entries of XDG_DATA_DIRS are found too, after XDG_DATA_HOME.
	(void)!system(("rm -rf '" + fRoot + "/data/applications'").c_str());
	std::string shared = fRoot + "/shared";
	mkdir(shared.c_str(), 0700);
	mkdir((shared + "/applications").c_str(), 0700);
	// The entry lies one level below "applications", so the search has to go into subfolders.
	mkdir((shared + "/applications/vendor").c_str(), 0700);
	WriteFile(shared + "/applications/vendor/single.desktop",
	          head + "Exec=" + SINGLE_APP + "\nX-Rummixfinder-Signature=" + kSingle + "\n");
	// The first folder of the list does not exist and must be passed over, not end the search.
	setenv("XDG_DATA_DIRS", (fRoot + "/none:" + shared).c_str(), 1);
	entry_ref found;
	ASSERT_EQ(be_roster->FindApp(kSingle, &found), B_OK);
	EXPECT_EQ(found, ref_for(SINGLE_APP));
}

// A request that ends the application is still answered: the acknowledgement of its delivery,
// and the reply a waiting sender asked for, reach the sender before the process is gone. The
// race with the process's end is short, so it is run a number of times.
TEST_F(RosterTest, ARequestThatEndsTheApplicationIsStillAnswered)
{
	for (bool waitForReply : {false, true}) {
		// Each run needs a new instance, because the request ends the one it is sent to: 2 * 15 =
		// 30 starts in all.
		for (int run = 0; run < 15; run++) {
			SCOPED_TRACE(std::string(waitForReply ? "answered, " : "posted, ") + "run " +
			             std::to_string(run));
			pid_t running = StartRunning();
			BMessenger messenger(kSingle);
			ASSERT_TRUE(messenger.IsValid());
			// No window: the application grants the request and ends at once.
			BMessage quit(B_QUIT_REQUESTED);
			if (waitForReply) {
				BMessage reply;
				ASSERT_EQ(messenger.SendMessage(&quit, &reply, 20000000, 20000000), B_OK);
				bool granted = false;
				EXPECT_EQ(reply.FindBool("result", &granted), B_OK);
				EXPECT_TRUE(granted);
			} else {
				ASSERT_EQ(messenger.SendMessage(&quit), B_OK);
			}
			// Also clears the way for the next run: while the old instance lived, a new launch
			// would hand over to it and never log "ready".
			ASSERT_EQ(WaitExit(running, std::chrono::seconds(30)), 0);
		}
	}
}

TEST_F(RosterTest, MessengerBySignatureCarriesRepliesAndTimesOut)
{
	pid_t running = StartRunning();
	BMessenger messenger(kSingle);
	ASSERT_TRUE(messenger.IsValid());
	EXPECT_EQ(messenger.Team(), running);

	BMessage echo(kEcho);
	echo.AddString("text", "hello");
	BMessage reply;
	ASSERT_EQ(messenger.SendMessage(&echo, &reply, kDeliveryPatience, kReplyPatience), B_OK);
	const char* text = nullptr;
	EXPECT_EQ(reply.FindString("text", &text), B_OK);
	EXPECT_STREQ(text, "hello");

	// Without a signature the team alone selects the target.
	BMessenger byTeam(nullptr, running);
	ASSERT_TRUE(byTeam.IsValid());
	BMessage teamReply;
	ASSERT_EQ(byTeam.SendMessage(&echo, &teamReply, kDeliveryPatience, kReplyPatience), B_OK);
	int32 team = -1;
	EXPECT_EQ(teamReply.FindInt32("team", &team), B_OK);
	EXPECT_EQ(team, running);

	BMessage slow(kSlow);
	BMessage never;
	// The message is delivered well within its 20 seconds; it is the reply's bound of 200000
	// microseconds, 0.2 seconds, that runs out.
	EXPECT_EQ(messenger.SendMessage(&slow, &never, kDeliveryPatience, 200000), B_TIMED_OUT);

	BMessage note(kNote);
	note.AddString("text", "no reply wanted");
	EXPECT_EQ(messenger.SendMessage(&note), B_OK);
	EXPECT_TRUE(WaitForEvent(running, "note no reply wanted"));

	BMessenger nobody("application/x-vnd.test-not-running");
	EXPECT_FALSE(nobody.IsValid());
	EXPECT_NE(nobody.SendMessage(&note), B_OK);

	EXPECT_EQ(messenger.SendMessage(B_QUIT_REQUESTED), B_OK);
	// Waits for the process to be gone, so that the checks below do not race with its end.
	EXPECT_EQ(WaitExit(running), 0);
	// The messenger was valid before and was not touched since, so validity has to follow the
	// state of the target.
	EXPECT_FALSE(messenger.IsValid());
	EXPECT_NE(messenger.SendMessage(&note), B_OK);
}

// Takes the replies that come back from another application.
class ReplyCatcher : public BLooper {
public:
	ReplyCatcher() : BLooper("reply catcher") {}
	// Runs on the looper's own thread while the test reads the list from another, hence the lock.
	// A reply without "text" is stored as an empty string and still counts.
	void MessageReceived(BMessage* message) override
	{
		const char* text = "";
		(void)message->FindString("text", &text);
		std::lock_guard<std::mutex> guard(fLock);
		fTexts.push_back(text);
	}
	// Returns a copy made under the lock, so the caller can go through it while more replies
	// arrive.
	std::vector<std::string> Texts()
	{
		std::lock_guard<std::mutex> guard(fLock);
		return fTexts;
	}

private:
	std::mutex fLock;
	std::vector<std::string> fTexts;
};

TEST_F(RosterTest, RepliesReachALocalHandler)
{
	StartRunning();
	auto* catcher = new ReplyCatcher();
	catcher->Run();
	BMessenger messenger(kSingle);
	for (const char* text : {"one", "two"}) {
		BMessage echo(kEcho);
		echo.AddString("text", text);
		// The call returns without the answer, which comes to the catcher's thread later.
		EXPECT_EQ(messenger.SendMessage(&echo, catcher), B_OK);
	}
	EXPECT_TRUE(wait_until([&] { return catcher->Texts().size() == 2; }));
	std::vector<std::string> texts = catcher->Texts();
	// Sorting leaves the order of the two replies out of the comparison.
	std::sort(texts.begin(), texts.end());
	EXPECT_EQ(texts, (std::vector<std::string>{"one", "two"}));
	// Quit() needs the lock and deletes the looper, so there is no Unlock() after it.
	if (catcher->Lock())
		catcher->Quit();
}

TEST_F(RosterTest, MultipleLaunchApplicationsRunSideBySide)
{
	pid_t first = Start(MULTI_APP);
	pid_t second = Start(MULTI_APP);
	ASSERT_TRUE(WaitForEvent(first, "ready"));
	ASSERT_TRUE(WaitForEvent(second, "ready"));
	EXPECT_EQ(count_running(kMulti), 2);
	for (pid_t pid : {first, second}) {
		// Both instances share one signature, so the pid is what tells them apart; the "team" in
		// each reply shows that the right one answered.
		BMessenger messenger(nullptr, pid);
		BMessage echo(kEcho);
		BMessage reply;
		ASSERT_EQ(messenger.SendMessage(&echo, &reply, kDeliveryPatience, kReplyPatience), B_OK);
		int32 team = -1;
		EXPECT_EQ(reply.FindInt32("team", &team), B_OK);
		EXPECT_EQ(team, pid);
	}
}

// Connects as another user would, with the folder's access still granted (fsuid stays root),
// so that only the peer check can refuse it. Exit status: 0 refused, 1 answered, 2 no connection.
int probe_as(const std::string& socketPath, bool dropUser)
{
	pid_t child = fork();
	if (child == 0) {
		if (dropUser) {
			// The group goes first, since without its root user id the process could no longer
			// change it. The saved ids stay 0, which is what permits the setfsuid(0) below. The
			// effective user, which the peer check sees, remains 65534.
			if (setresgid(65534, 65534, 0) != 0 || setresuid(65534, 65534, 0) != 0)
				_exit(3);
			setfsuid(0);
		}
		int fd = socket(AF_UNIX, SOCK_STREAM, 0);
		sockaddr_un address{};
		address.sun_family = AF_UNIX;
		strcpy(address.sun_path, socketPath.c_str());
		if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
			_exit(2);
		// An IPC_INFO request frame.
		const unsigned char frame[16] = {'C', 'X', 'M', 'R', 1, 0, 4, 0};
		// The server may close first: no SIGPIPE for that.
		(void)!send(fd, frame, sizeof(frame), MSG_NOSIGNAL);
		// Keeps a server that neither answers nor closes from blocking the child for longer than
		// 30 seconds.
		timeval timeout{30, 0};
		setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
		char answer[16];
		// Any byte received counts as an answer. A closed connection gives 0 and an error gives
		// -1, and both exit with 0.
		_exit(read(fd, answer, sizeof(answer)) > 0 ? 1 : 0);
	}
	int status = 0;
	waitpid(child, &status, 0);
	// A child ended by a signal has no exit status; -1 cannot be mistaken for one of the probe's
	// results.
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(RosterTest, ConnectionsFromAnotherUserAreRefused)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "needs root to start a peer as another user (nobody)";
	pid_t running = StartRunning();
	struct stat st;
	// lstat() looks at the entry itself, so a link in place of the folder would fail the next
	// check.
	ASSERT_EQ(lstat(RosterFolder().c_str(), &st), 0);
	EXPECT_TRUE(S_ISDIR(st.st_mode));
	EXPECT_EQ(st.st_mode & 0777, 0700u);

	std::string socketPath = RosterRegistry::TeamSocketPath(RosterFolder(), running);
	// The same probe without the change of user is the control: it shows that the frame is one the
	// server answers, so the refusal below comes from the user alone.
	EXPECT_EQ(probe_as(socketPath, false), 1) << "the same user gets an answer";
	EXPECT_EQ(probe_as(socketPath, true), 0) << "another user is refused";
	// The application is unharmed and still answers its own user.
	EXPECT_EQ(probe_as(socketPath, false), 1);
}

TEST_F(RosterTest, MalformedFramesAreRefusedWithoutHarm)
{
	pid_t running = StartRunning();
	std::string socketPath = RosterRegistry::TeamSocketPath(RosterFolder(), running);
	struct Row {
		const char* name;
		std::vector<char> bytes;
		bool expectAck;
	};
	auto header = [](uint16 kind, uint32 length) {
		// Twelve fixed bytes and the four of the length make the 16-byte header, in the shape that
		// probe_as() sends. The kind fills one byte, so it must stay small; the length goes low
		// byte first, so 8 becomes 8 0 0 0.
		std::vector<char> bytes = {'C', 'X', 'M', 'R', 1, 0, char(kind), 0, 0, 0, 0, 0};
		for (int i = 0; i < 4; i++)
			bytes.push_back(char(length >> (8 * i)));
		return bytes;
	};
	// The length matches the 8 bytes that follow. The frame is thus well formed and just its
	// content is no message, which is why this row expects an acknowledgement.
	std::vector<char> garbage = header(IPC_DELIVER, 8);
	garbage.insert(garbage.end(), {'n', 'o', 't', ' ', 'a', 'm', 's', 'g'});
	std::vector<char> badMagic = header(IPC_DELIVER, 0);
	badMagic[0] = 'X';
	// The oversized row sends a header that announces 2147483647 bytes and nothing more, so the
	// receiver has to refuse it by the number, before it waits for a payload.
	const Row rows[] = {
	    {"oversized length", header(IPC_DELIVER, 0x7fffffff), false},
	    {"wrong magic", badMagic, false},
	    {"a payload that is no message", garbage, true},
	};
	for (const Row& row : rows) {
		SCOPED_TRACE(row.name);
		IpcSocket socket;
		ASSERT_EQ(socket.Connect(socketPath, kDeliveryPatience), B_OK);
		// Writes to the descriptor directly, past the class's own framing, which would not build
		// such frames.
		ASSERT_EQ(write(socket.Descriptor(), row.bytes.data(), row.bytes.size()),
		          ssize_t(row.bytes.size()));
		ipc_frame answer;
		status_t status = socket.ReadFrame(&answer, kReplyPatience);
		if (row.expectAck) {
			ASSERT_EQ(status, B_OK);
			EXPECT_EQ(answer.kind, IPC_ACK);
			ASSERT_EQ(answer.payload.size(), 4u);
			int32 code;
			// The payload is a plain byte buffer, so the code is copied out rather than read
			// through a cast pointer. It holds the error of the delivery.
			memcpy(&code, answer.payload.data(), 4);
			EXPECT_NE(code, B_OK);
		} else {
			EXPECT_NE(status, B_OK) << "the connection is closed without an answer";
		}
	}
	// The same process must still serve a proper request after the bad ones.
	BMessenger messenger(kSingle);
	BMessage echo(kEcho);
	echo.AddString("text", "still here");
	BMessage reply;
	ASSERT_EQ(messenger.SendMessage(&echo, &reply, kDeliveryPatience, kReplyPatience), B_OK);
	const char* text = nullptr;
	EXPECT_EQ(reply.FindString("text", &text), B_OK);
	EXPECT_STREQ(text, "still here");
}

TEST_F(RosterTest, DocumentsOpenThroughXdgOpenWithoutAShell)
{
	// A stand-in for xdg-open that records its arguments, one per line.
	std::string bin = fRoot + "/bin";
	mkdir(bin.c_str(), 0700);
	std::string record = fRoot + "/opened";
	WriteFile(bin + "/xdg-open",
	          "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + record + "'; done\n");
	chmod((bin + "/xdg-open").c_str(), 0700);
	setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);

	// The script in the second row would create this file if it were run instead of opened.
	std::string marker = fRoot + "/ran";
	struct Row {
		const char* name;
		std::string file;
		std::string content;
		mode_t mode;
	};
	const Row rows[] = {
	    {"a name a shell would split", fRoot + "/work/a b;c $(x).txt", "text", 0600},
	    {"an executable script is opened, not run", fRoot + "/work/run-me.sh",
	     "#!/bin/sh\ntouch '" + marker + "'\n", 0700},
	};
	for (const Row& row : rows) {
		SCOPED_TRACE(row.name);
		unlink(record.c_str());
		WriteFile(row.file, row.content);
		chmod(row.file.c_str(), row.mode);
		entry_ref ref = ref_for(row.file);
		EXPECT_EQ(be_roster->Launch(&ref), B_OK);
		// The opener writes its line after it has created the file: wait for the whole line.
		std::string text;
		ASSERT_TRUE(wait_until([&] {
			std::ifstream in(record);
			text.assign(std::istreambuf_iterator<char>(in), {});
			return !text.empty() && text.back() == '\n';
		}));
		// A single line with the unchanged path means that the name arrived as one argument; a
		// shell would have split it at the blank and the semicolon.
		EXPECT_EQ(text, row.file + "\n");
		EXPECT_NE(access(marker.c_str(), F_OK), 0) << "nothing was run";
	}
	entry_ref missing = ref_for(fRoot + "/work");
	// Replacing the last part of an existing ref gives one with a valid folder and a file that is
	// not there.
	missing.set_name("not-there");
	EXPECT_NE(be_roster->Launch(&missing), B_OK);
}

TEST(IpcFolderTest, OnlyAPrivateFolderOfOurOwnIsAccepted)
{
	TempFolder made;
	ASSERT_TRUE(made.Make("rmx-folder-test")) << made.Error();
	const std::string& root = made.Path();
	mkdir((root + "/open").c_str(), 0755);
	// mkdir() is subject to the umask: with 077 the folder would end up as 0700 and be accepted.
	// chmod() sets the mode exactly.
	chmod((root + "/open").c_str(), 0755);
	mkdir((root + "/private").c_str(), 0700);
	symlink((root + "/private").c_str(), (root + "/link").c_str());
	close(open((root + "/file").c_str(), O_CREAT | O_WRONLY, 0600));

	struct Row {
		const char* name;
		std::string path;
		bool accepted;
	};
	const Row rows[] = {
	    {"missing: created", root + "/new", true},
	    {"our own 0700 folder", root + "/private", true},
	    {"a folder others can enter", root + "/open", false},
	    {"a link to a private folder", root + "/link", false},
	    {"a file", root + "/file", false},
	};
	for (const Row& row : rows) {
		SCOPED_TRACE(row.name);
		status_t status = IpcFolder::MakeSafe(row.path);
		EXPECT_EQ(status == B_OK, row.accepted) << strerror_status(status);
		if (row.accepted) {
			struct stat st;
			// A folder that had to be created must be as private as one that was found.
			ASSERT_EQ(lstat(row.path.c_str(), &st), 0);
			EXPECT_EQ(st.st_mode & 0777, 0700u);
		}
	}

	// Without XDG_RUNTIME_DIR the folder goes to the temp folder, named after the user.
	std::string runtime = getenv("XDG_RUNTIME_DIR") != nullptr ? getenv("XDG_RUNTIME_DIR") : "";
	std::string temp = getenv("TMPDIR") != nullptr ? getenv("TMPDIR") : "";
	unsetenv("XDG_RUNTIME_DIR");
	setenv("TMPDIR", root.c_str(), 1);
	std::string folder;
	ASSERT_EQ(IpcFolder::Get(&folder), B_OK);
	// The temp folder is shared between users, so the user id in the name keeps their folders
	// apart.
	EXPECT_EQ(folder, root + "/rummixfinder-roster-" + std::to_string(geteuid()));
	// A folder of that name that others may enter, or that another user has taken, is refused,
	// not used, and standard error says so once.
	ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
	// Giving the folder away needs root; for other users the open mode is the reason for the
	// refusal.
	if (geteuid() == 0) {
		ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
	}
	std::string errors = root + "/stderr";
	// Keeps the real standard error, then redirects the descriptor itself, which catches output
	// however it is written.
	int saved = dup(STDERR_FILENO);
	int capture = open(errors.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
	ASSERT_GE(capture, 0);
	ASSERT_GE(dup2(capture, STDERR_FILENO), 0);
	status_t first = IpcFolder::Get(&folder);
	// Asked twice on purpose: both calls must fail, but the file may hold one line of complaint.
	status_t second = IpcFolder::Get(&folder);
	// Text still buffered must go out before the descriptor is switched back, or it would miss the
	// file.
	fflush(stderr);
	dup2(saved, STDERR_FILENO);
	close(saved);
	close(capture);
	EXPECT_NE(first, B_OK);
	EXPECT_NE(second, B_OK);
	std::ifstream said(errors);
	std::vector<std::string> lines;
	for (std::string line; std::getline(said, line);)
		lines.push_back(line);
	ASSERT_EQ(lines.size(), 1u);
	EXPECT_NE(lines[0].find(root + "/rummixfinder-roster-"), std::string::npos) << lines[0];
	EXPECT_NE(lines[0].find("runs alone"), std::string::npos) << lines[0];
	for (const auto& [name, value] : {std::pair{"XDG_RUNTIME_DIR", runtime}, {"TMPDIR", temp}}) {
		// Empty stands for a variable that was not set before, so it is removed rather than set to
		// nothing.
		if (value.empty())
			unsetenv(name);
		else
			setenv(name, value.c_str(), 1);
	}
}

} // namespace
