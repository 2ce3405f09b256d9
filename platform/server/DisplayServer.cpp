#include "platform/server/DisplayServer.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/app/Application.h"
#include "platform/app/Clipboard.h"
#include "platform/server/AppIcon.h"
#include "platform/server/DisplayProbe.h"
#include "platform/server/MainThread.h"
#include "platform/server/QtClipboard.h"
#include "platform/server/QtDisplayConnection.h"
#include "platform/server/QtMainLoop.h"

namespace {

struct Server {
	// Qt keeps references to argc and argv for the application's life. The program's own
	// arguments are paths, never Qt options, so Qt gets only the program name.
	int argc = 1;
	char name[16] = "rummixfinder";
	char* argv[2] = {name, nullptr};
	std::unique_ptr<QApplication> application;
	std::shared_ptr<QtDisplayConnection> connection;
	QtMainLoop loop;
	QtClipboard clipboard;
};

Server* sServer = nullptr;

} // namespace

status_t start_display_server()
{
	if (sServer != nullptr)
		return B_OK;
	std::string reason;
	if (DisplayProbe::Prepare(&reason) != B_OK) {
		DisplayProbe::Release();
		fprintf(stderr, "Rummixfinder: cannot open a display: %s.\n", reason.c_str());
		return B_NO_INIT;
	}

	auto server = std::make_unique<Server>();
	QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
	    Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
	QCoreApplication::setApplicationName(QStringLiteral("Rummixfinder"));
	QGuiApplication::setDesktopFileName(QStringLiteral("org.quorvane.Rummixfinder"));
	server->application = std::make_unique<QApplication>(server->argc, server->argv);
	// Qt has its own connection now; the probe's may go without the server resetting.
	DisplayProbe::Release();
	// The application decides when to end, not the last window.
	QApplication::setQuitOnLastWindowClosed(false);
	QApplication::setWindowIcon(AppIcon::Find(QStringLiteral("org.quorvane.Rummixfinder"),
	                                          QCoreApplication::applicationDirPath()));

	MainThread::Adopt();
	server->connection = std::make_shared<QtDisplayConnection>();
	set_display_connection(server->connection);
	BApplication::SetMainLoop(&server->loop);
	BClipboard::SetHook(&server->clipboard);
	sServer = server.release();
	return B_OK;
}

void stop_display_server()
{
	if (sServer == nullptr)
		return;
	// The hooks point into the struct, so they are withdrawn before it goes.
	BClipboard::SetHook(nullptr);
	BApplication::SetMainLoop(nullptr);
	set_display_connection(nullptr);
	sServer->connection->Shutdown();
	MainThread::Release();
	std::unique_ptr<Server> server(sServer);
	sServer = nullptr;
	// Explicit resets end the connection and then the application while the loop and clipboard
	// members still exist; plain destruction would take those two first.
	server->connection.reset();
	server->application.reset();
}

QtDisplayConnection* display_server_connection()
{
	return sServer != nullptr ? sServer->connection.get() : nullptr;
}
