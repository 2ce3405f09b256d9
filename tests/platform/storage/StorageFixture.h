#pragma once

// A private temporary folder for one test, removed with everything in it afterwards, and small
// helpers that make files, folders and links in it with the C library directly.

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/TempFolder.h"

class StorageFixture : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(fFolder.Make("storage-test")) << fFolder.Error();
		fRoot = fFolder.Path();
	}

	void TearDown() override { fFolder.Remove(); }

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
		return read_whole_file(path, &content) ? content : "<missing>";
	}

	TempFolder fFolder;
	std::string fRoot;
};
