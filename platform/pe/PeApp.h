#pragma once

// PeApp: the application that stands in for the Pe text editor. It takes the open command
// ('Cmdl' with "refs", one entry_ref per file, and an optional int32 "line"), as its launch
// message and while it runs, and opens each file in the user's own text editor at that line
// (EditorChooser decides how; the editor starts detached, from an argument vector). When no
// editor can be started it shows an alert that says what it tried and how to set a default
// editor (one alert while the reason stays the same). It is single launch, so a further launch
// hands its message to the running one, and it quits after a while without a request once no alert
// is open. Runs in the main thread.

#include <memory>
#include <string>

#include "AppSignatures.h"
#include "platform/app/Application.h"

class BMessageRunner;

class PeApp : public BApplication {
public:
	static constexpr const char* kSignature = kPeSignature;
	static constexpr uint32 kOpenCommand = four_char_code("Cmdl");
	static constexpr bigtime_t kIdleQuit = 30000000;

	// hasDisplay: alerts can be shown (else their text goes to standard error).
	explicit PeApp(bool hasDisplay);
	~PeApp() override;

	void ReadyToRun() override;
	void RefsReceived(BMessage* message) override;
	void MessageReceived(BMessage* message) override;

private:
	void OpenFiles(const BMessage& message, int32 line);
	void OpenFile(const std::string& path, int32 line);
	void ShowFailure(const std::string& path, const std::string& reason);
	void CheckIdle();

	bool fHasDisplay;
	bigtime_t fLastRequest;
	std::unique_ptr<BMessageRunner> fIdleRunner;
	// The open failure alert and what it says besides the file's name.
	BMessenger fFailureAlert;
	std::string fFailureReason;
};
