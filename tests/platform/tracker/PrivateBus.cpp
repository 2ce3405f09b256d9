/*
 * Runs a dbus-daemon of its own for as long as the object lives. The constructor writes a
 * configuration into the folder, spawns the daemon and reads the address it prints through a pipe;
 * the destructor ends and reaps it. A failure on the way leaves the address empty.
 */
#include "tests/platform/tracker/PrivateBus.h"

#include <csignal>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

PrivateBus::PrivateBus(const std::string& folder)
{
	std::string services = folder + "/services";
	mkdir(services.c_str(), 0700);
	std::string config = folder + "/bus.conf";
	// With unix:dir the daemon picks the socket's name itself, so the address is known only from
	// what it prints.
	std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
	                         "Configuration 1.0//EN\"\n"
	                         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
	                         "<busconfig>\n"
	                         "  <type>session</type>\n"
	                         "  <listen>unix:dir="
	                      << folder
	                      << "</listen>\n"
	                         "  <servicedir>"
	                      << services
	                      << "</servicedir>\n"
	                         "  <policy context=\"default\">\n"
	                         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
	                         "    <allow eavesdrop=\"true\"/>\n"
	                         "    <allow own=\"*\"/>\n"
	                         "  </policy>\n"
	                         "</busconfig>\n";

	int pipeFds[2];
	if (pipe(pipeFds) != 0)
		return;
	std::string configArgument = "--config-file=" + config;
	std::string addressArgument = "--print-address=" + std::to_string(pipeFds[1]);
	// With --nofork the daemon stays the spawned process, so fDaemon is the process to signal and
	// reap.
	const char* argv[] = {"dbus-daemon", "--nofork", configArgument.c_str(),
	                      addressArgument.c_str(), nullptr};
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
	int spawned = posix_spawnp(&fDaemon, "dbus-daemon", &actions, nullptr,
	                           const_cast<char* const*>(argv), environ);
	posix_spawn_file_actions_destroy(&actions);
	// With this copy of the write end closed, a daemon that exits without printing ends the read
	// below at once.
	close(pipeFds[1]);
	if (spawned != 0) {
		fDaemon = -1;
		close(pipeFds[0]);
		return;
	}
	// The daemon prints its address once it listens.
	std::string line;
	pollfd entry{pipeFds[0], POLLIN, 0};
	// The address may come in pieces, so reading goes on until a newline, waiting up to 30 s for
	// each piece.
	while (line.find('\n') == std::string::npos && poll(&entry, 1, 30000) > 0) {
		char buffer[256];
		ssize_t count = read(pipeFds[0], buffer, sizeof(buffer));
		if (count <= 0)
			break;
		line.append(buffer, size_t(count));
	}
	close(pipeFds[0]);
	size_t end = line.find('\n');
	if (end != std::string::npos)
		fAddress = line.substr(0, end);
}

PrivateBus::~PrivateBus()
{
	// A pid of 0 or -1 would make kill signal a whole group of processes.
	if (fDaemon <= 0)
		return;
	kill(fDaemon, SIGTERM);
	int status = 0;
	while (waitpid(fDaemon, &status, 0) < 0 && errno == EINTR) {
	}
}
