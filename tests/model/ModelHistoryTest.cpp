/*
 * Checks how Model keeps the search history as one flattened message in the data of the settings
 * file, next to the settings held as attributes. A typical test seeds the file, acts through a
 * Model, then compares the raw data and what a fresh Model loads with the expected texts. The file
 * at fSettings is the shared state, and UseConfigFolder moves it, so that call has to come before
 * the seeding. The later tests add competing lock holders: another process, other threads or a
 * locked BFile. The whole suite runs once for each attribute store.
 */
#include "tests/model/ModelFixture.h"
#include "tests/support/WaitUntil.h"

#include <random>
#include <set>
#include <thread>

namespace {

typedef std::vector<std::string> Texts;

std::string flattened(const Texts& texts)
{
	// Gives the exact bytes expected in the file, so tests can compare them with Data(). The
	// checks are EXPECTs because ASSERT cannot be used in a function that returns a value.
	BMessage message;
	for (const std::string& text : texts)
		EXPECT_EQ(message.AddString("string", text.c_str()), B_OK);
	std::string bytes(size_t(message.FlattenedSize()), '\0');
	EXPECT_EQ(message.Flatten(bytes.data(), ssize_t(bytes.size())), B_OK);
	return bytes;
}

Texts numbered(int count, const char* prefix = "text ")
{
	Texts texts;
	for (int i = 0; i < count; i++)
		texts.push_back(prefix + std::to_string(i));
	return texts;
}

Texts texts_of(const BList* list)
{
	// The texts are copied, so the result outlives the list and its strings.
	Texts texts;
	for (int32 i = 0; i < list->CountItems(); i++)
		texts.push_back(static_cast<const BString*>(list->ItemAt(i))->String());
	return texts;
}

class ModelHistoryTest : public ModelFixture {
protected:
	void StoreHistory(const Texts& texts) { MakeSettings(flattened(texts)); }

	// The history as the file holds it, checking the stored form on the way: one message
	// from byte 0 to the end of the data, code 0, no field but "string".
	Texts StoredHistory()
	{
		std::string data = Data();
		BMessage message;
		EXPECT_EQ(message.Unflatten(data.data(), ssize_t(data.size())), B_OK);
		// Bytes left over from a longer earlier save would make the data larger than the message.
		EXPECT_EQ(message.FlattenedSize(), ssize_t(data.size())) << "nothing after the message";
		EXPECT_EQ(message.what, 0u);
		EXPECT_LE(message.CountNames(), 1);
		Texts texts;
		const char* text;
		for (int32 i = 0; message.FindString("string", i, &text) == B_OK; i++)
			texts.push_back(text);
		type_code type;
		int32 count = 0;
		if (message.GetInfo("string", &type, &count) == B_OK) {
			EXPECT_EQ(type, B_STRING_TYPE);
		}
		// The loop above stops at the first text it cannot find, so comparing with the field's own
		// count shows that none was passed over. For an empty history both are 0.
		EXPECT_EQ(size_t(count), texts.size());
		return texts;
	}

	// True once another holder has been seen holding the settings file's lock.
	bool SeenHeld() const
	{
		int fd = open(fSettings.c_str(), O_RDONLY | O_CLOEXEC);
		if (fd < 0)
			return false;
		const bool held = wait_until([&] {
			// This descriptor comes from its own open call, so its flock conflicts with other
			// holders, even in this process. When the lock is free it is taken and released at
			// once, and the next poll tries again.
			if (flock(fd, LOCK_EX | LOCK_NB) != 0)
				return true;
			flock(fd, LOCK_UN);
			return false;
		});
		close(fd);
		return held;
	}

	Texts LoadedHistory()
	{
		// A fresh Model makes the result depend on the file and not on what the test's own Model
		// remembers.
		Model model;
		BList* list = model.LoadHistory();
		EXPECT_NE(list, nullptr);
		if (list == nullptr)
			return {};
		Texts texts = texts_of(list);
		model.FreeHistory(list);
		return texts;
	}
};

TEST_P(ModelHistoryTest, AddingMovesRepeatsToTheEndAndDropsAtExactlyTwenty)
{
	Texts twenty = numbered(20);
	Texts twentyFive = numbered(25);
	// Both helpers take the texts by value, so twenty and twentyFive stay unchanged for the other
	// rows.
	auto with = [](Texts texts, const std::string& text) {
		texts.push_back(text);
		return texts;
	};
	auto without = [](Texts texts, size_t index) {
		texts.erase(texts.begin() + long(index));
		return texts;
	};
	// A repeat is removed before the limit is looked at: twenty texts with "text 7" added become
	// 19 and then 20, and nothing is dropped. Without a repeat, exactly twenty lose "text 0" and
	// stay at 20, while 25 grow to 26.
	const struct {
		const char* name;
		Texts stored;
		std::string added;
		Texts expected;
	} cases[] = {
	    {"repeat moves to the end", {"a", "b", "c"}, "b", {"a", "c", "b"}},
	    {"newest repeated", {"a", "b"}, "b", {"a", "b"}},
	    {"new text appended", {"a", "b"}, "c", {"a", "b", "c"}},
	    {"case is kept apart", {"Foo", "bar"}, "foo", {"Foo", "bar", "foo"}},
	    {"empty history", {}, "first", {"first"}},
	    {"twenty drop the oldest", twenty, "new", with(without(twenty, 0), "new")},
	    {"twenty with a repeat drop nothing", twenty, "text 7", with(without(twenty, 7), "text 7")},
	    {"more than twenty drop nothing", twentyFive, "new", with(twentyFive, "new")},
	    {"more than twenty with a repeat", twentyFive, "text 0",
	     with(without(twentyFive, 0), "text 0")},
	    {"only the first of duplicates goes", {"x", "y", "x"}, "x", {"y", "x", "x"}},
	    {"texts with spaces and quotes", {"a \"b\" $c"}, "-w foo", {"a \"b\" $c", "-w foo"}},
	};
	int number = 0;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		UseConfigFolder("config-" + std::to_string(number++));
		StoreHistory(c.stored);
		Model model;
		model.AddToHistory(c.added.c_str());
		EXPECT_EQ(StoredHistory(), c.expected);
		EXPECT_EQ(LoadedHistory(), c.expected);
	}
}

TEST_P(ModelHistoryTest, ReadsAStoredHistoryWholeOldestFirst)
{
	// More than twenty on purpose: loading must not trim a history that is already longer.
	Texts stored = numbered(33, "entry ");
	StoreHistory(stored);
	Model model;
	BList* list = model.LoadHistory();
	ASSERT_NE(list, nullptr);
	EXPECT_EQ(texts_of(list), stored);
	model.FreeHistory(list);
}

TEST_P(ModelHistoryTest, ShrinksTheDataToTheShorterMessage)
{
	Model model;
	BList longList;
	Texts longTexts = numbered(20, "a long search text that takes room ");
	for (const std::string& text : longTexts)
		longList.AddItem(new BString(text.c_str()));
	ASSERT_EQ(model.SaveHistory(&longList), B_OK);
	size_t longSize = Data().size();

	model.AddToHistory("short"); // still 20 texts, in a message of about the same size
	BList shortList;
	// The list points at a string on the stack, so SaveHistory must leave the entries to the
	// caller.
	BString only("x");
	shortList.AddItem(&only);
	ASSERT_EQ(model.SaveHistory(&shortList), B_OK);

	std::string expected = flattened({"x"});
	EXPECT_LT(expected.size(), longSize);
	// A save that only wrote over the start of the file would leave the tail of the twenty long
	// texts behind.
	EXPECT_EQ(Data().size(), expected.size());
	EXPECT_EQ(Data(), expected);
	EXPECT_EQ(LoadedHistory(), Texts{"x"});
	// BList does not free what its items point to.
	for (int32 i = 0; i < longList.CountItems(); i++)
		delete static_cast<BString*>(longList.ItemAt(i));
}

TEST_P(ModelHistoryTest, UnreadableDataReadsEmptyAndAnAddReplacesIt)
{
	const std::string garbage[] = {
	    "",
	    "not a message at all",
	    flattened({"a", "b", "c"}).substr(0, 12),
	    std::string(64, '\xff'),
	};
	int number = 0;
	for (const std::string& data : garbage) {
		SCOPED_TRACE(number);
		UseConfigFolder("config-" + std::to_string(number++));
		MakeSettings(data);
		// This data can be read but is no message, so it counts as empty and may be replaced. A
		// history that could not be locked is treated differently: see
		// AHistoryThatCouldNotBeReadIsNeverReplaced.
		EXPECT_EQ(LoadedHistory(), Texts{});
		Model model;
		model.AddToHistory("fresh");
		EXPECT_EQ(StoredHistory(), Texts{"fresh"});
		EXPECT_EQ(Data(), flattened({"fresh"}));
	}
}

TEST_P(ModelHistoryTest, AnAddWithoutASettingsFileCreatesIt)
{
	EXPECT_EQ(LoadedHistory(), Texts{});
	EXPECT_FALSE(SettingsExist()) << "reading the history creates nothing";
	Model model;
	model.AddToHistory("first");
	ASSERT_TRUE(SettingsExist());
	EXPECT_EQ(StoredHistory(), Texts{"first"});
}

TEST_P(ModelHistoryTest, HistoryAndSettingsKeepOutOfEachOthersWay)
{
	Model model;
	model.fEncoding = 12;
	model.fFilePanelPath = "/panel";
	ASSERT_EQ(model.SavePrefs(), B_OK);
	model.AddToHistory("one");
	model.AddToHistory("two");
	EXPECT_EQ(ReadRaw("Encoding")->bytes, le32(12));
	// Seven bytes: the six characters of the path and the terminating null, which is stored too.
	EXPECT_EQ(ReadRaw("FilePanelPath")->bytes, std::string("/panel", 7));

	model.fEncoding = 11;
	// Saving the settings again must leave the data of the file, and so the history, as it was.
	ASSERT_EQ(model.SavePrefs(), B_OK);
	EXPECT_EQ(StoredHistory(), (Texts{"one", "two"}));
}

TEST_P(ModelHistoryTest, AddsEveryTextBesideAConcurrentLockHolder)
{
	int number = 0;
	for (const ConcurrentHolder& kind : kConcurrentHolders) {
		SCOPED_TRACE(kind.name);
		UseConfigFolder("config-" + std::to_string(number++));
		Texts expected = {"a", "b", "c"};
		// Seeded before the holder starts, because MakeSettings truncates and writes the file
		// without taking the lock.
		StoreHistory(expected);
		std::shared_ptr<void> holder = StartHolder(kind, 0);
		Model model;
		// Three texts and twelve additions make 15, below the limit of twenty, so a missing text
		// can only be a lost addition.
		for (int search = 0; search < 12; search++) {
			SCOPED_TRACE(search);
			std::string text = "search " + std::to_string(search);
			model.AddToHistory(text.c_str());
			expected.push_back(text);
			ASSERT_EQ(LoadedHistory(), expected);
		}
		// Destroying the holder kills and reaps the process or joins the thread, so the last check
		// runs without it.
		holder.reset();
		EXPECT_EQ(StoredHistory(), expected);
	}
}

TEST_P(ModelHistoryTest, EveryLoadGetsTheLockFromAHolderWithASteadyRhythm)
{
	// The holder takes the lock for 3 ms out of every 4: a reader that tried again at a fixed
	// pause could fall into step with it and miss every free moment until its wait ran out.
	StoreHistory({"kept"});
	LockingProcess holder(fSettings);
	ASSERT_TRUE(holder.Running());
	// Without this wait the first loads could run before the new process has begun to take the
	// lock.
	ASSERT_TRUE(SeenHeld());
	// Each load starts at a moment of its own in the holder's rhythm, as a window's would.
	std::minstd_rand moments(20270102);
	// From 0 to 4000 microseconds, one full cycle of the holder, so that the loads start at points
	// spread over it.
	std::uniform_int_distribution<int> pause(0, 4000);
	for (int load = 0; load < 200; load++) {
		SCOPED_TRACE(load);
		ASSERT_EQ(LoadedHistory(), Texts{"kept"});
		std::this_thread::sleep_for(std::chrono::microseconds(pause(moments)));
	}
}

TEST_P(ModelHistoryTest, AHistoryThatCouldNotBeReadIsNeverReplaced)
{
	StoreHistory({"kept"});
	BFile holder(fSettings.c_str(), B_READ_ONLY);
	ASSERT_EQ(holder.InitCheck(), B_OK);
	ASSERT_EQ(holder.Lock(), B_OK);

	// Held past the wait: the history reads empty, and neither a save nor an addition writes.
	EXPECT_EQ(LoadedHistory(), Texts{});
	Model model;
	BList list;
	BString text("other");
	list.AddItem(&text);
	EXPECT_NE(model.SaveHistory(&list), B_OK);
	// The empty result of a failed read must not be taken for an empty history, or this would
	// replace "kept" with "lost".
	model.AddToHistory("lost");
	EXPECT_EQ(Data(), flattened({"kept"}));

	ASSERT_EQ(holder.Unlock(), B_OK);
	EXPECT_EQ(LoadedHistory(), Texts{"kept"});
	model.AddToHistory("added");
	// "lost" is absent: an addition that could not be written is not kept for a later one.
	EXPECT_EQ(StoredHistory(), (Texts{"kept", "added"}));
}

TEST_P(ModelHistoryTest, SavesEveryEntryOfTheList)
{
	// An entry with no string stores the empty text rather than ending the list early.
	Model model;
	BList list;
	BString first("first");
	BString empty;
	BString last("last");
	list.AddItem(&first);
	list.AddItem(nullptr);
	list.AddItem(&empty);
	list.AddItem(&last);
	ASSERT_EQ(model.SaveHistory(&list), B_OK);
	EXPECT_EQ(StoredHistory(), (Texts{"first", "", "", "last"}));

	BList none;
	ASSERT_EQ(model.SaveHistory(&none), B_OK);
	// An empty list is still written as a message, one without fields, and it replaces the four
	// texts.
	EXPECT_EQ(Data(), flattened({}));
	EXPECT_EQ(StoredHistory(), Texts{});
}

TEST_P(ModelHistoryTest, WindowsSavingAtTheSameTimeKeepTheFileWhole)
{
	// Each thread stands for a window with its own Model. A save that meets the lock is
	// skipped, so texts may go missing, but the file never holds a torn history or settings.
	constexpr int kWindows = 4;
	constexpr int kAdds = 40;
	std::vector<std::thread> windows;
	for (int w = 0; w < kWindows; w++) {
		windows.emplace_back([w] {
			Model model;
			model.fEncoding = uint32(w);
			for (int i = 0; i < kAdds; i++) {
				// Each window has 25 different texts and starts again at "text 0" when i is 25.
				// The four windows offer 100 in all, far more than the twenty that are kept.
				std::string text =
				    "window " + std::to_string(w) + " text " + std::to_string(i % 25);
				model.AddToHistory(text.c_str());
				(void)model.SavePrefs();
				Model reader;
				(void)reader.LoadPrefs();
				BList* list = reader.LoadHistory();
				reader.FreeHistory(list);
			}
		});
	}
	for (std::thread& window : windows)
		window.join();

	Texts stored = StoredHistory();
	EXPECT_FALSE(stored.empty());
	std::set<std::string> distinct(stored.begin(), stored.end());
	EXPECT_EQ(distinct.size(), stored.size()) << "a text is stored once";
	EXPECT_LE(stored.size(), 20u);
	// Finding the prefix at position 0 shows that each entry begins as one the threads wrote.
	for (const std::string& text : stored)
		EXPECT_EQ(text.rfind("window ", 0), 0u) << text;

	Model loaded;
	ASSERT_EQ(loaded.LoadPrefs(), B_OK);
	// Each window saved its own number, 0 to 3, so a larger value could not have come from any of
	// them.
	EXPECT_LT(loaded.fEncoding, uint32(kWindows));
	ASSERT_TRUE(ReadRaw("Version").has_value());
	EXPECT_EQ(ReadRaw("Version")->bytes, le32(2));
}

// Bool() supplies false and true, which UseStore() reads: extended attributes first, then the
// store beside the file. The first is skipped where the file system has no such attributes.
INSTANTIATE_TEST_SUITE_P(Stores, ModelHistoryTest, ::testing::Bool(), store_name);

} // namespace
