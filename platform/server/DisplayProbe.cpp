/*
 * Tests whether a Qt platform can start before Qt itself tries. Prepare takes the platform list
 * from the environment or picks one, and CheckPlatforms walks it until an entry has its plugin
 * file and, where it needs one, a display that accepts a connection. A successful X check leaves
 * its connection in a static variable, so Release has to follow once QApplication has connected,
 * or after a failure.
 */
#include "platform/server/DisplayProbe.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QStringList>

#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

// An unset variable and an empty one look the same to the callers.
std::string env_string(const char* name)
{
	const char* value = getenv(name);
	return value != nullptr ? value : "";
}

// The folders in which Qt looks for platform plugins, in its own order.
std::vector<QString> plugin_folders()
{
	std::vector<QString> folders;
	for (const char* variable : {"QT_QPA_PLATFORM_PLUGIN_PATH", "QT_PLUGIN_PATH"}) {
		const QString list = QString::fromLocal8Bit(env_string(variable).c_str());
		// QT_PLUGIN_PATH names the parent of the platforms folder, the other variable names that
		// folder itself.
		for (const QString& folder : list.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
			if (QByteArrayView(variable) == "QT_PLUGIN_PATH")
				folders.push_back(folder + QStringLiteral("/platforms"));
			else
				folders.push_back(folder);
		}
	}
	folders.push_back(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
	return folders;
}

bool has_plugin(const std::string& platform)
{
	// The Wayland plugins are named after their shell integration, not after the key.
	QString file = QStringLiteral("libq%1.so").arg(QString::fromStdString(platform));
	if (platform == "wayland")
		file = QStringLiteral("libqwayland-generic.so");
	else if (platform == "wayland-egl")
		file = QStringLiteral("libqwayland-egl.so");
	// Only the file's existence is checked; the plugin is not loaded.
	for (const QString& folder : plugin_folders()) {
		if (QFileInfo::exists(folder + QLatin1Char('/') + file))
			return true;
	}
	return false;
}

// The connection of the last successful X check, held until Release.
xcb_connection_t* sHeldConnection = nullptr;

void release_held_connection()
{
	if (sHeldConnection != nullptr)
		xcb_disconnect(sHeldConnection);
	sHeldConnection = nullptr;
}

bool can_open_x11(const std::string& display, std::string* reason)
{
	if (display.empty()) {
		*reason = "DISPLAY is not set";
		return false;
	}
	int screen = 0;
	xcb_connection_t* connection = xcb_connect(display.c_str(), &screen);
	const bool failed = connection == nullptr || xcb_connection_has_error(connection) != 0;
	if (failed) {
		// xcb_connect returns an object even when it fails, and that object still has to be freed.
		if (connection != nullptr)
			xcb_disconnect(connection);
		*reason = "the X display \"" + display + "\" cannot be opened";
		return false;
	}
	// The old connection goes only after the new one is open, so a repeated check never leaves the
	// server without a client in between.
	release_held_connection();
	sHeldConnection = connection;
	return true;
}

bool can_open_wayland(std::string* reason)
{
	std::string name = env_string("WAYLAND_DISPLAY");
	// The usual default name. It matters when the platform list names wayland while
	// WAYLAND_DISPLAY is unset.
	if (name.empty())
		name = "wayland-0";
	std::string path = name;
	// An absolute name is the socket's path itself; "wayland-1" is looked for as
	// $XDG_RUNTIME_DIR/wayland-1.
	if (name[0] != '/') {
		const std::string runtime = env_string("XDG_RUNTIME_DIR");
		if (runtime.empty()) {
			*reason = "XDG_RUNTIME_DIR is not set, so the Wayland display cannot be found";
			return false;
		}
		path = runtime + "/" + name;
	}
	sockaddr_un address{};
	address.sun_family = AF_UNIX;
	// A path as long as the field is refused too, because the terminating zero needs a byte. The
	// copy below writes none and relies on the zeroed struct.
	if (path.size() >= sizeof(address.sun_path)) {
		*reason = "the Wayland socket path is too long";
		return false;
	}
	path.copy(address.sun_path, path.size());
	const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	const bool connected =
	    fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
	if (fd >= 0)
		close(fd);
	if (!connected)
		*reason = "the Wayland display \"" + name + "\" cannot be reached";
	return connected;
}

bool can_start(const std::string& platform, std::string* reason)
{
	if (!has_plugin(platform)) {
		*reason = "the Qt platform \"" + platform + "\" is not installed";
		return false;
	}
	if (platform == "xcb")
		return can_open_x11(env_string("DISPLAY"), reason);
	// Matches by prefix, so "wayland-egl" is checked in the same way as "wayland".
	if (platform.rfind("wayland", 0) == 0)
		return can_open_wayland(reason);
	// offscreen, minimal, vnc, eglfs and the like need no display server.
	return true;
}

} // namespace

void DisplayProbe::Release()
{
	release_held_connection();
}

status_t DisplayProbe::CheckPlatforms(const std::string& platforms, std::string* reason)
{
	std::string lastReason = "no Qt platform is named";
	size_t start = 0;
	// For "wayland;xcb" start goes 0, 8, 12, and 12 is past the size of 11, which ends the loop.
	while (start <= platforms.size()) {
		size_t end = platforms.find(';', start);
		if (end == std::string::npos)
			end = platforms.size();
		std::string entry = platforms.substr(start, end - start);
		// "name:option=value,..." carries plugin options after the colon.
		entry = entry.substr(0, entry.find(':'));
		if (!entry.empty()) {
			std::string why;
			if (can_start(entry, &why))
				return B_OK;
			// When all entries fail, the caller gets the reason of the last one tried.
			lastReason = why;
		}
		start = end + 1;
	}
	*reason = lastReason;
	return B_ERROR;
}

status_t DisplayProbe::Prepare(std::string* reason)
{
	std::string platforms = env_string("QT_QPA_PLATFORM");
	if (platforms.empty()) {
		if (!env_string("DISPLAY").empty()) {
			platforms = "xcb";
			// Qt reads this variable later and so uses the platform checked here. Overwriting is
			// needed because the variable may be set but empty.
			setenv("QT_QPA_PLATFORM", "xcb", 1);
		} else if (!env_string("WAYLAND_DISPLAY").empty()) {
			platforms = "wayland";
			setenv("QT_QPA_PLATFORM", "wayland", 1);
		} else {
			*reason = "neither DISPLAY nor WAYLAND_DISPLAY is set";
			return B_ERROR;
		}
	}
	return CheckPlatforms(platforms, reason);
}
