#pragma once

// Shared by the editor stand-in's tests: a private root with its own PATH folder (bin/), XDG
// config and data folders, and programs that record how they were started (ArgvRecorder) under
// the names of editors and terminals.

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/pe/EditorEnvironment.h"
#include "tests/support/TempFolder.h"

class PeFixture : public ::testing::Test {
protected:
	void SetUp() override;
	void TearDown() override;

	// A recording program at bin/<name> (or at another path under the root), returned as its
	// full path.
	std::string AddProgram(const std::string& name, const std::string& folder = "bin");
	// Removes everything from bin/.
	void ClearPrograms();
	// data/applications/<id> with Type=Application, the Exec line and any further lines.
	void InstallEntry(const std::string& id, const std::string& exec, bool terminal = false,
	                  const std::string& extra = "");
	// Writes "[Default Applications]\ntext/plain=<ids>" to the file (relative to the root).
	void SetDefault(const std::string& list, const std::string& ids);
	void WriteFile(const std::string& path, const std::string& content) const;
	// A file under tree/ with this name (any bytes but '/'), created; its full path.
	std::string MakeFile(const std::string& name) const;

	// The private folders as variables, plus extra ones.
	std::map<std::string, std::string>
	Variables(const std::map<std::string, std::string>& extra = {}) const;
	EditorEnvironment Environment(const std::map<std::string, std::string>& extra = {}) const;

	std::string Bin() const { return fRoot + "/bin"; }

	TempFolder fFolder;
	std::string fRoot;
};

// Texts with a placeholder replaced: "FILE" by file, "BIN" by bin.
std::vector<std::string> expand(const std::vector<std::string>& pattern, const std::string& file,
                                const std::string& bin);
