// The display server's tests run in the main thread on Qt's offscreen platform, with a private
// home and runtime folder, so that nothing of the user's desktop is touched.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "platform/server/DisplayServer.h"
#include "tests/support/TempFolder.h"

namespace {

class ServerEnvironment : public ::testing::Environment {
public:
	void SetUp() override
	{
		ASSERT_TRUE(fFolder.Make("rummixfinder-server-test")) << fFolder.Error();
		fHome = fFolder.Path();
		for (const char* sub : {"config", "data", "cache", "runtime"})
			std::filesystem::create_directory(fHome + "/" + sub);
		chmod((fHome + "/runtime").c_str(), 0700);
		setenv("HOME", fHome.c_str(), 1);
		setenv("XDG_CONFIG_HOME", (fHome + "/config").c_str(), 1);
		setenv("XDG_DATA_HOME", (fHome + "/data").c_str(), 1);
		setenv("XDG_CACHE_HOME", (fHome + "/cache").c_str(), 1);
		setenv("XDG_RUNTIME_DIR", (fHome + "/runtime").c_str(), 1);
		if (getenv("QT_QPA_PLATFORM") == nullptr)
			setenv("QT_QPA_PLATFORM", "offscreen", 1);
		ASSERT_EQ(start_display_server(), B_OK);
	}

	void TearDown() override
	{
		stop_display_server();
		fFolder.Remove();
	}

private:
	TempFolder fFolder;
	std::string fHome;
};

} // namespace

int main(int argc, char** argv)
{
	::testing::InitGoogleTest(&argc, argv);
	::testing::AddGlobalTestEnvironment(new ServerEnvironment);
	return RUN_ALL_TESTS();
}
