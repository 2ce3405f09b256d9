/*
 * Creates a folder under TMPDIR, or under /tmp when that is unset or not absolute, and deletes the
 * tree after the test. The Make helpers take paths relative to it, while ReadFile takes a full
 * path such as At returns. A derived class that overrides SetUp or TearDown must call the one
 * here, since fRoot is empty until SetUp has run.
 */
#pragma once

// A private temporary folder for one test, removed with everything in it afterwards, and small
// helpers that make files, folders and links in it with the C library directly.

#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

class StorageFixture : public ::testing::Test {
protected:
	void SetUp() override
	{
		const char* base = getenv("TMPDIR");
		std::string pattern =
		    std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/storage-test-XXXXXX";
		// mkdtemp replaces the X characters in place. fRoot is set only on success, so TearDown
		// deletes nothing after a failure.
		ASSERT_NE(mkdtemp(pattern.data()), nullptr);
		fRoot = pattern;
	}

	void TearDown() override
	{
		if (!fRoot.empty()) {
			// A test may have removed its own rights to the folder, which would block the
			// deletion.
			chmod(fRoot.c_str(), 0700);
			// FTW_DEPTH visits contents before their folder, which must be empty to be removed;
			// FTW_PHYS removes links without following them.
			nftw(fRoot.c_str(), remove_one, 16, FTW_DEPTH | FTW_PHYS);
		}
	}

	std::string At(const std::string& relative) const { return fRoot + "/" + relative; }

	void MakeFile(const std::string& relative, const std::string& content = "")
	{
		int fd = open(At(relative).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		ASSERT_GE(fd, 0) << relative;
		ASSERT_EQ(write(fd, content.data(), content.size()), ssize_t(content.size()));
		close(fd);
	}

	void MakeFolder(const std::string& relative)
	{
		ASSERT_EQ(mkdir(At(relative).c_str(), 0755), 0) << relative;
	}

	void MakeLink(const std::string& target, const std::string& relative)
	{
		ASSERT_EQ(symlink(target.c_str(), At(relative).c_str()), 0) << relative;
	}

	std::string ReadFile(const std::string& path) const
	{
		std::string content;
		int fd = open(path.c_str(), O_RDONLY);
		if (fd < 0)
			return "<missing>";
		char buffer[4096];
		ssize_t got;
		while ((got = read(fd, buffer, sizeof(buffer))) > 0)
			content.append(buffer, size_t(got));
		close(fd);
		return content;
	}

	std::string fRoot;

private:
	static int remove_one(const char* path, const struct stat*, int, struct FTW*)
	{
		// Returning 0 even when remove fails keeps the walk going.
		remove(path);
		return 0;
	}
};
