#pragma once

// A private home and settings folder for one test, with access to the raw stored form of the
// settings file: its extended attributes (4-byte little-endian type code, then the value's
// bytes) and its data. Parameterised on the attribute store: false keeps attributes in
// extended attributes, true in the store beside the file that stands in where a file system
// has none.

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "model/Model.h"
#include "platform/storage/File.h"
#include "platform/storage/Node.h"
#include "platform/support/ByteOrder.h"
#include "platform/support/TypeConstants.h"
#include "tests/support/TempFolder.h"

// One attribute as stored; the bytes exclude the type code.
struct RawAttr {
	type_code type;
	std::string bytes;
};

// The length is passed explicitly because the bytes may contain zeros: 12 becomes 0C 00 00 00.
inline std::string le32(uint32 value)
{
	uint8 bytes[4];
	write_le32(bytes, value);
	return std::string(reinterpret_cast<const char*>(bytes), 4);
}

// Packs the four values in argument order into 16 bytes.
inline std::string lefloats(float a, float b, float c, float d)
{
	std::string bytes;
	for (float value : {a, b, c, d}) {
		uint8 piece[4];
		write_lefloat(piece, value);
		bytes.append(reinterpret_cast<const char*>(piece), 4);
	}
	return bytes;
}

// Another process that takes the settings file's lock and lets go of it in a loop, holding it
// for a few milliseconds each time, until the object goes away.
class LockingProcess {
public:
	explicit LockingProcess(const std::string& path)
	{
		fPid = fork();
		if (fPid != 0)
			return;
		// Only system calls from here on: the test's other threads do not exist in the child.
		prctl(PR_SET_PDEATHSIG, SIGKILL);
		const timespec held = {0, 3000000};
		const timespec free = {0, 1000000};
		for (;;) {
			int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
			if (fd >= 0 && flock(fd, LOCK_EX) == 0) {
				nanosleep(&held, nullptr);
				flock(fd, LOCK_UN);
			}
			if (fd >= 0)
				close(fd);
			nanosleep(&free, nullptr);
		}
	}
	LockingProcess(const LockingProcess&) = delete;
	LockingProcess& operator=(const LockingProcess&) = delete;
	~LockingProcess()
	{
		if (fPid <= 0)
			return;
		kill(fPid, SIGKILL);
		waitpid(fPid, nullptr, 0);
	}
	bool Running() const { return fPid > 0; }

private:
	pid_t fPid = -1;
};

// Another window in this process that toggles an option and saves its settings in a loop,
// until the object goes away.
class TogglingWindow {
public:
	explicit TogglingWindow(uint32 encoding)
	    : fThread([this, encoding] {
		      Model model;
		      model.fEncoding = encoding;
		      while (!fStop) {
			      model.fCaseSensitive = !model.fCaseSensitive;
			      (void)model.SavePrefs();
			      std::this_thread::sleep_for(std::chrono::milliseconds(1));
		      }
	      })
	{
	}
	TogglingWindow(const TogglingWindow&) = delete;
	TogglingWindow& operator=(const TogglingWindow&) = delete;
	~TogglingWindow()
	{
		fStop = true;
		fThread.join();
	}

private:
	std::atomic<bool> fStop{false};
	std::thread fThread;
};

// Runs one of the two kinds of lock holder above while it exists.
struct ConcurrentHolder {
	const char* name;
	bool process;
};

const ConcurrentHolder kConcurrentHolders[] = {
    {"a process taking and releasing the lock in a loop", true},
    {"a second window toggling an option", false},
};

class ModelFixture : public ::testing::TestWithParam<bool> {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(fFolder.Make("model-test")) << fFolder.Error();
		fRoot = fFolder.Path();
		fHome = fRoot + "/home";
		ASSERT_EQ(mkdir(fHome.c_str(), 0700), 0);
		ASSERT_EQ(mkdir((fRoot + "/run").c_str(), 0700), 0);
		SetEnv("HOME", fHome);
		SetEnv("XDG_RUNTIME_DIR", fRoot + "/run");
		SetEnv("XDG_CONFIG_HOME", "");
		UseConfigFolder("config");

		set_attribute_fallback_for_testing(UseStore());
		if (!UseStore() && !FileSystemHasXattrs())
			GTEST_SKIP() << "the test folder's file system has no user extended attributes";
	}

	void TearDown() override
	{
		set_attribute_fallback_for_testing(false);
		for (auto& [name, value] : fSavedEnv) {
			if (value)
				setenv(name.c_str(), value->c_str(), 1);
			else
				unsetenv(name.c_str());
		}
		fFolder.Remove();
	}

	bool UseStore() const { return GetParam(); }

	// Points the user's settings folder at a fresh, not yet created folder of the test.
	void UseConfigFolder(const std::string& leaf)
	{
		fConfig = fRoot + "/" + leaf;
		fSettings = fConfig + "/RummixfinderSettings";
		setenv("XDG_CONFIG_HOME", fConfig.c_str(), 1);
	}

	// Starts the holder; it runs until the returned object is destroyed.
	std::shared_ptr<void> StartHolder(const ConcurrentHolder& holder, uint32 encoding)
	{
		if (holder.process) {
			auto process = std::make_shared<LockingProcess>(fSettings);
			EXPECT_TRUE(process->Running());
			return process;
		}
		return std::make_shared<TogglingWindow>(encoding);
	}

	bool SettingsExist() const
	{
		struct stat st;
		return stat(fSettings.c_str(), &st) == 0;
	}

	// Creates the settings folder and file with the given data, as another program might.
	void MakeSettings(const std::string& data = "")
	{
		// The result is ignored because the folder may already exist.
		mkdir(fConfig.c_str(), 0700);
		int fd = open(fSettings.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		ASSERT_GE(fd, 0);
		ASSERT_EQ(write(fd, data.data(), data.size()), ssize_t(data.size()));
		close(fd);
	}

	std::string Data() const
	{
		std::string content;
		return read_whole_file(fSettings, &content) ? content : "<missing>";
	}

	void WriteRaw(const std::string& name, type_code type, const std::string& bytes)
	{
		if (UseStore()) {
			BNode node(fSettings.c_str());
			ASSERT_EQ(node.InitCheck(), B_OK);
			ASSERT_EQ(node.WriteAttr(name.c_str(), type, 0, bytes.data(), bytes.size()),
			          ssize_t(bytes.size()));
			return;
		}
		// In an extended attribute the type code has no place of its own, so it goes in front of
		// the value.
		std::string value = le32(type) + bytes;
		ASSERT_EQ(
		    setxattr(fSettings.c_str(), ("user." + name).c_str(), value.data(), value.size(), 0), 0)
		    << name;
	}

	std::optional<RawAttr> ReadRaw(const std::string& name) const
	{
		if (UseStore()) {
			BNode node(fSettings.c_str());
			attr_info info;
			if (node.GetAttrInfo(name.c_str(), &info) != B_OK)
				return std::nullopt;
			std::string bytes(size_t(info.size), '\0');
			ssize_t got = node.ReadAttr(name.c_str(), info.type, 0, bytes.data(), bytes.size());
			// A short read counts as a missing attribute, so that a test does not compare padding.
			if (got != ssize_t(bytes.size()))
				return std::nullopt;
			return RawAttr{info.type, bytes};
		}
		char value[4096];
		ssize_t got = getxattr(fSettings.c_str(), ("user." + name).c_str(), value, sizeof(value));
		// Covers failure (-1) and a value too short for the type code. A value above 4096 bytes
		// also fails and reads as missing. With 8 bytes, the first 4 give the type and the other 4
		// the value.
		if (got < 4)
			return std::nullopt;
		return RawAttr{read_le32(reinterpret_cast<const uint8*>(value)),
		               std::string(value + 4, size_t(got - 4))};
	}

	TempFolder fFolder;
	std::string fRoot;
	std::string fHome;
	std::string fConfig;
	std::string fSettings;

private:
	void SetEnv(const std::string& name, const std::string& value)
	{
		const char* old = getenv(name.c_str());
		// The old value is copied before setenv, which may invalidate the pointer from getenv.
		fSavedEnv.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
		setenv(name.c_str(), value.c_str(), 1);
	}

	bool FileSystemHasXattrs() const
	{
		std::string probe = fRoot + "/probe";
		int fd = open(probe.c_str(), O_WRONLY | O_CREAT, 0644);
		if (fd < 0)
			return false;
		// Setting a real attribute is the test, since support depends on the file system that
		// holds the folder.
		bool ok = fsetxattr(fd, "user.probe", "1", 1, 0) == 0;
		close(fd);
		unlink(probe.c_str());
		return ok;
	}

	// Names with their former values; nullopt marks a variable that was not set.
	std::vector<std::pair<std::string, std::optional<std::string>>> fSavedEnv;
};

inline std::string store_name(const ::testing::TestParamInfo<bool>& info)
{
	return info.param ? "FallbackStore" : "ExtendedAttributes";
}
