// The node lock that makes settings loads and saves exclusive: a second holder, in this process
// or in another, fails at once.

#include <sys/wait.h>

#include "platform/storage/File.h"
#include "platform/storage/Node.h"
#include "tests/platform/storage/StorageFixture.h"

namespace {

class NodeLockTest : public StorageFixture {
protected:
	void SetUp() override
	{
		StorageFixture::SetUp();
		MakeFile("settings", "x");
		alarm(60); // a lock call that waited instead of failing would otherwise hang the run
	}

	void TearDown() override
	{
		alarm(0);
		StorageFixture::TearDown();
	}

	// Tries the lock from a child process and returns its status there. The child has a
	// deadline, so a lock call that waited would show as a failure instead of a hang.
	status_t LockInChild(uint32 openMode)
	{
		pid_t child = fork();
		if (child == 0) {
			alarm(10);
			BFile file(At("settings").c_str(), openMode);
			status_t status = file.InitCheck() == B_OK ? file.Lock() : file.InitCheck();
			_exit(status == B_OK ? 0 : status == B_BUSY ? 1 : 2);
		}
		int result = 0;
		if (child < 0 || waitpid(child, &result, 0) != child || !WIFEXITED(result))
			return B_ERROR;
		switch (WEXITSTATUS(result)) {
		case 0:
			return B_OK;
		case 1:
			return B_BUSY;
		default:
			return B_ERROR;
		}
	}
};

TEST_F(NodeLockTest, SecondHolderFailsAtOnceUntilUnlocked)
{
	const uint32 kModes[] = {B_READ_ONLY, B_WRITE_ONLY | B_CREATE_FILE};
	for (uint32 holderMode : kModes) {
		for (uint32 otherMode : kModes) {
			SCOPED_TRACE("holder mode " + std::to_string(holderMode) + ", other mode " +
			             std::to_string(otherMode));
			BFile holder(At("settings").c_str(), holderMode);
			ASSERT_EQ(holder.InitCheck(), B_OK);
			ASSERT_EQ(holder.Lock(), B_OK);
			EXPECT_EQ(holder.Lock(), B_BUSY); // already held by this object

			BFile other(At("settings").c_str(), otherMode);
			ASSERT_EQ(other.InitCheck(), B_OK);
			EXPECT_EQ(other.Lock(), B_BUSY);
			EXPECT_EQ(LockInChild(otherMode), B_BUSY);

			ASSERT_EQ(holder.Unlock(), B_OK);
			EXPECT_EQ(LockInChild(otherMode), B_OK);
			ASSERT_EQ(other.Lock(), B_OK);
			EXPECT_EQ(holder.Lock(), B_BUSY);
			ASSERT_EQ(other.Unlock(), B_OK);
		}
	}
}

TEST_F(NodeLockTest, ClosingReleasesTheLock)
{
	{
		BNode holder(At("settings").c_str());
		ASSERT_EQ(holder.Lock(), B_OK);
		EXPECT_EQ(LockInChild(B_READ_ONLY), B_BUSY);
	}
	EXPECT_EQ(LockInChild(B_READ_ONLY), B_OK);

	BNode node(At("settings").c_str());
	ASSERT_EQ(node.Lock(), B_OK);
	node.Unset();
	BNode again(At("settings").c_str());
	EXPECT_EQ(again.Lock(), B_OK);
}

TEST_F(NodeLockTest, UnlockWithoutLockAndUnsetNodes)
{
	BNode node(At("settings").c_str());
	EXPECT_EQ(node.Unlock(), B_BAD_VALUE);
	BNode unset;
	EXPECT_EQ(unset.Lock(), B_NO_INIT);
	EXPECT_EQ(unset.Unlock(), B_NO_INIT);
}

} // namespace
