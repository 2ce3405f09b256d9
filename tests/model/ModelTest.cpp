/*
 * Checks how Model keeps its settings as typed attributes of a settings file. Tests plant raw
 * bytes with WriteRaw() or set fields, run LoadPrefs() and SavePrefs(), then compare the fields
 * and the bytes from ReadRaw(), which pins both directions. A lock held through another BFile
 * delays these calls or makes them fail, and a Model whose load failed that way must load again
 * before its saves are written. Where cases would see each other's attributes, UseConfigFolder()
 * gives each pass its own folder. The first suite runs for both values of its bool parameter, the
 * second for true alone.
 */
#include "tests/model/ModelFixture.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

namespace {

class ModelSettingsTest : public ModelFixture {};

// Called both on a new Model and after a load that failed or found nothing usable, so it also
// proves that such a load left no field half changed. The home folder is a parameter because the
// panel path defaults to it and the fixture chooses it. EXPECT is used throughout, so one run
// reports each field that differs.
void expect_defaults(const Model& model, const std::string& home)
{
	EXPECT_TRUE(model.fRecurseDirs);
	EXPECT_FALSE(model.fRecurseLinks);
	EXPECT_TRUE(model.fSkipDotDirs);
	EXPECT_FALSE(model.fCaseSensitive);
	EXPECT_TRUE(model.fEscapeText);
	EXPECT_TRUE(model.fTextOnly);
	EXPECT_FALSE(model.fInvokePe);
	EXPECT_FALSE(model.fShowContents);
	EXPECT_FALSE(model.fSortByName);
	EXPECT_FALSE(model.fSkipIgnored);
	// Left, top, right, bottom. The cases for short and non-finite frames further down repeat
	// these numbers, so a new default frame must be changed there too.
	EXPECT_EQ(model.fFrame, BRect(100, 100, 500, 400));
	EXPECT_EQ(model.fEncoding, 0u);
	EXPECT_FALSE(model.fRegularExpression);
	EXPECT_FALSE(model.fWholeWords);
	EXPECT_EQ(model.fContextLines, 0);
	EXPECT_EQ(model.fState, int32(STATE_IDLE));
	EXPECT_EQ(model.fTarget, nullptr);
	EXPECT_STREQ(model.fFilePanelPath.String(), home.c_str());
	EXPECT_EQ(model.fDirectory, entry_ref());
	EXPECT_TRUE(model.fSelectedFiles.IsEmpty());
	EXPECT_EQ(model.fSelectedFiles.what, 0u);
	EXPECT_STREQ(model.fFileFilter.String(), "");
}

TEST_P(ModelSettingsTest, KeepsItsDefaultsWithoutASettingsFile)
{
	Model model;
	expect_defaults(model, fHome);
	EXPECT_NE(model.LoadPrefs(), B_OK);
	expect_defaults(model, fHome);
	EXPECT_FALSE(SettingsExist()) << "loading must not create the file";
}

TEST_P(ModelSettingsTest, SavesEveryAttributeInItsStoredForm)
{
	Model model;
	// Neighbouring booleans get opposite values, except fTextOnly and fInvokePe, so a value stored
	// under the name next to its own shows up as a mismatch.
	model.fRecurseDirs = false;
	model.fRecurseLinks = true;
	model.fSkipDotDirs = false;
	model.fCaseSensitive = true;
	model.fEscapeText = false;
	model.fTextOnly = true;
	model.fInvokePe = true;
	model.fShowContents = false;
	// 12.5 and 480.25 have exact binary forms, so the frame can be compared bit for bit in the
	// file and with == after loading.
	model.fFrame = BRect(12.5f, 30, 640, 480.25f);
	model.fFilePanelPath = "/srv/some folder";
	model.fEncoding = 13;
	model.fFileFilter = "*.cpp, *.h !build/";
	model.fSortByName = true;
	model.fSkipIgnored = false;
	model.fRegularExpression = true;
	model.fWholeWords = false;
	model.fContextLines = 2;
	// Set to something other than idle; otherwise the checks that no "State" is stored and that a
	// loaded Model is idle would prove nothing.
	model.fState = STATE_SEARCH;
	ASSERT_EQ(model.SavePrefs(), B_OK);
	ASSERT_TRUE(SettingsExist()) << "the settings folder and file are created";

	const std::string one = le32(1);
	const std::string zero = le32(0);
	// The type codes are written as plain numbers instead of constants such as B_INT32_TYPE, so a
	// changed constant fails here rather than silently making existing settings files unreadable.
	// Strings are stored with their terminator: "/srv/some folder" has 16 characters and takes 17
	// bytes, the filter has 18 and takes 19.
	const struct {
		const char* name;
		type_code type;
		std::string bytes;
	} expected[] = {
	    {"Version", 0x4C4F4E47, le32(2)},
	    {"RecurseDirs", 0x4C4F4E47, zero},
	    {"RecurseLinks", 0x4C4F4E47, one},
	    {"SkipDotDirs", 0x4C4F4E47, zero},
	    {"CaseSensitive", 0x4C4F4E47, one},
	    {"EscapeText", 0x4C4F4E47, zero},
	    {"TextOnly", 0x4C4F4E47, one},
	    {"InvokePe", 0x4C4F4E47, one},
	    {"ShowContents", 0x4C4F4E47, zero},
	    {"WindowFrame", 0x52454354, lefloats(12.5f, 30, 640, 480.25f)},
	    {"FilePanelPath", 0x43535452, std::string("/srv/some folder", 17)},
	    {"Encoding", 0x4C4F4E47, le32(13)},
	    {"FileFilter", 0x43535452, std::string("*.cpp, *.h !build/", 19)},
	    {"SortByName", 0x4C4F4E47, one},
	    {"SkipIgnored", 0x4C4F4E47, zero},
	    {"RegularExpression", 0x4C4F4E47, one},
	    {"WholeWords", 0x4C4F4E47, zero},
	    {"ContextLines", 0x4C4F4E47, le32(2)},
	};
	for (const auto& attribute : expected) {
		SCOPED_TRACE(attribute.name);
		std::optional<RawAttr> raw = ReadRaw(attribute.name);
		ASSERT_TRUE(raw.has_value());
		EXPECT_EQ(raw->type, attribute.type);
		EXPECT_EQ(raw->bytes, attribute.bytes);
	}
	EXPECT_FALSE(ReadRaw("State").has_value()) << "the search state is never stored";
	EXPECT_EQ(Data(), "") << "saving writes no data";

	// A second Model has nothing but the file to take its values from, so this half shows that the
	// stored form is enough to restore them.
	Model loaded;
	ASSERT_EQ(loaded.LoadPrefs(), B_OK);
	EXPECT_FALSE(loaded.fRecurseDirs);
	EXPECT_TRUE(loaded.fRecurseLinks);
	EXPECT_FALSE(loaded.fSkipDotDirs);
	EXPECT_TRUE(loaded.fCaseSensitive);
	EXPECT_FALSE(loaded.fEscapeText);
	EXPECT_TRUE(loaded.fTextOnly);
	EXPECT_TRUE(loaded.fInvokePe);
	EXPECT_FALSE(loaded.fShowContents);
	EXPECT_EQ(loaded.fFrame, BRect(12.5f, 30, 640, 480.25f));
	EXPECT_STREQ(loaded.fFilePanelPath.String(), "/srv/some folder");
	EXPECT_EQ(loaded.fEncoding, 13u);
	EXPECT_STREQ(loaded.fFileFilter.String(), "*.cpp, *.h !build/");
	EXPECT_TRUE(loaded.fSortByName);
	EXPECT_FALSE(loaded.fSkipIgnored);
	EXPECT_TRUE(loaded.fRegularExpression);
	EXPECT_FALSE(loaded.fWholeWords);
	EXPECT_EQ(loaded.fContextLines, 2);
	EXPECT_EQ(loaded.fState, int32(STATE_IDLE));
}

// One stored attribute, what loading makes of it, and what saving writes back.
struct LoadCase {
	const char* name;
	const char* attribute;
	type_code type;
	std::string stored;
	// Runs on the Model straight after LoadPrefs(), before the save that produces the bytes
	// compared with the last member.
	std::function<void(const Model&)> check;
	// The attribute's bytes after a save; empty: not looked at.
	std::string saved;
};

TEST_P(ModelSettingsTest, LoadsEachStoredFormAndSavesItBack)
{
	// One slash and 1499 letters make 1500 bytes. Loading keeps the first 1025 of them, and saving
	// adds a terminator, so 1026 bytes come back.
	const std::string longPath = "/" + std::string(1499, 'p');
	// Short values are laid over the default from the front: 8 bytes of a frame are two floats, so
	// 1 and 2 replace the first two of (100, 100, 500, 400) and give (1, 2, 500, 400). An empty
	// value therefore changes nothing. A NaN or infinity among the floats present rejects the
	// whole frame instead. Literals with a NUL inside are built with an explicit length, because a
	// constructor without one would stop at that NUL.
	const LoadCase cases[] = {
	    {"boolean 7 counts as true", "InvokePe", B_INT32_TYPE, le32(7),
	     [](const Model& m) { EXPECT_TRUE(m.fInvokePe); }, le32(1)},
	    {"boolean 0 is false", "RecurseDirs", B_INT32_TYPE, le32(0),
	     [](const Model& m) { EXPECT_FALSE(m.fRecurseDirs); }, le32(0)},
	    {"negative boolean counts as true", "CaseSensitive", B_INT32_TYPE, le32(0xFFFFFFFF),
	     [](const Model& m) { EXPECT_TRUE(m.fCaseSensitive); }, le32(1)},
	    {"short boolean", "ShowContents", B_INT32_TYPE, std::string("\x01", 1),
	     [](const Model& m) { EXPECT_TRUE(m.fShowContents); }, le32(1)},
	    {"empty boolean leaves the default", "SkipDotDirs", B_INT32_TYPE, "",
	     [](const Model& m) { EXPECT_TRUE(m.fSkipDotDirs); }, le32(1)},
	    {"empty panel path", "FilePanelPath", B_STRING_TYPE, std::string(1, '\0'),
	     [](const Model& m) { EXPECT_STREQ(m.fFilePanelPath.String(), ""); }, std::string(1, '\0')},
	    {"panel path without terminator", "FilePanelPath", B_STRING_TYPE, "/data",
	     [](const Model& m) { EXPECT_STREQ(m.fFilePanelPath.String(), "/data"); },
	     std::string("/data", 6)},
	    {"panel path up to its first NUL", "FilePanelPath", B_STRING_TYPE, std::string("/a\0/b", 6),
	     [](const Model& m) { EXPECT_STREQ(m.fFilePanelPath.String(), "/a"); },
	     std::string("/a", 3)},
	    {"over-long panel path keeps its first 1025 bytes", "FilePanelPath", B_STRING_TYPE,
	     longPath + '\0',
	     [&longPath](const Model& m) {
		     EXPECT_EQ(m.fFilePanelPath.Std(), longPath.substr(0, 1025));
	     },
	     longPath.substr(0, 1025) + '\0'},
	    {"frame", "WindowFrame", B_RECT_TYPE, lefloats(-5, 7.5f, 800, 900),
	     [](const Model& m) { EXPECT_EQ(m.fFrame, BRect(-5, 7.5f, 800, 900)); },
	     lefloats(-5, 7.5f, 800, 900)},
	    {"short frame replaces only its first values", "WindowFrame", B_RECT_TYPE,
	     lefloats(1, 2, 3, 4).substr(0, 8),
	     [](const Model& m) { EXPECT_EQ(m.fFrame, BRect(1, 2, 500, 400)); },
	     lefloats(1, 2, 500, 400)},
	    {"a frame with a NaN is no frame", "WindowFrame", B_RECT_TYPE,
	     lefloats(10, std::nanf(""), 600, 500),
	     [](const Model& m) { EXPECT_EQ(m.fFrame, BRect(100, 100, 500, 400)); },
	     lefloats(100, 100, 500, 400)},
	    {"a frame with an infinity is no frame", "WindowFrame", B_RECT_TYPE,
	     lefloats(10, 20, 600, -std::numeric_limits<float>::infinity()),
	     [](const Model& m) { EXPECT_EQ(m.fFrame, BRect(100, 100, 500, 400)); },
	     lefloats(100, 100, 500, 400)},
	    {"a short frame with an infinity is no frame", "WindowFrame", B_RECT_TYPE,
	     lefloats(std::numeric_limits<float>::infinity(), 2, 3, 4).substr(0, 8),
	     [](const Model& m) { EXPECT_EQ(m.fFrame, BRect(100, 100, 500, 400)); },
	     lefloats(100, 100, 500, 400)},
	    {"unknown encoding is kept", "Encoding", B_INT32_TYPE, le32(5),
	     [](const Model& m) { EXPECT_EQ(m.fEncoding, 5u); }, le32(5)},
	    {"jis encoding", "Encoding", B_INT32_TYPE, le32(13),
	     [](const Model& m) { EXPECT_EQ(m.fEncoding, 13u); }, le32(13)},
	    {"file filter", "FileFilter", B_STRING_TYPE, std::string("*.txt !skip*\0", 13),
	     [](const Model& m) { EXPECT_STREQ(m.fFileFilter.String(), "*.txt !skip*"); },
	     std::string("*.txt !skip*\0", 13)},
	    {"empty file filter", "FileFilter", B_STRING_TYPE, std::string(1, '\0'),
	     [](const Model& m) { EXPECT_STREQ(m.fFileFilter.String(), ""); }, std::string(1, '\0')},
	    {"file filter up to its first NUL", "FileFilter", B_STRING_TYPE, std::string("*.c\0*.h", 7),
	     [](const Model& m) { EXPECT_STREQ(m.fFileFilter.String(), "*.c"); },
	     std::string("*.c", 4)},
	    {"sort by name", "SortByName", B_INT32_TYPE, le32(3),
	     [](const Model& m) { EXPECT_TRUE(m.fSortByName); }, le32(1)},
	    {"skip ignored files", "SkipIgnored", B_INT32_TYPE, le32(1),
	     [](const Model& m) { EXPECT_TRUE(m.fSkipIgnored); }, le32(1)},
	    {"regular expression", "RegularExpression", B_INT32_TYPE, le32(7),
	     [](const Model& m) { EXPECT_TRUE(m.fRegularExpression); }, le32(1)},
	    {"whole words", "WholeWords", B_INT32_TYPE, le32(1),
	     [](const Model& m) { EXPECT_TRUE(m.fWholeWords); }, le32(1)},
	    {"context lines", "ContextLines", B_INT32_TYPE, le32(3),
	     [](const Model& m) { EXPECT_EQ(m.fContextLines, 3); }, le32(3)},
	    {"more context lines than offered are the most offered", "ContextLines", B_INT32_TYPE,
	     le32(1000), [](const Model& m) { EXPECT_EQ(m.fContextLines, 3); }, le32(3)},
	    {"negative context lines are none", "ContextLines", B_INT32_TYPE, le32(0xFFFFFFFF),
	     [](const Model& m) { EXPECT_EQ(m.fContextLines, 0); }, le32(0)},
	    {"other version loads normally", "Version", B_INT32_TYPE, le32(99),
	     [](const Model& m) { EXPECT_TRUE(m.fRecurseDirs); }, le32(2)},
	};
	int number = 0;
	for (const LoadCase& c : cases) {
		SCOPED_TRACE(c.name);
		// A folder for each case: the save at the end of a pass writes all attributes, and the
		// next case would load those instead of meeting its single planted one.
		UseConfigFolder("config-" + std::to_string(number++));
		MakeSettings();
		WriteRaw(c.attribute, c.type, c.stored);
		Model model;
		ASSERT_EQ(model.LoadPrefs(), B_OK);
		c.check(model);

		ASSERT_EQ(model.SavePrefs(), B_OK);
		// Saving writes the value as loaded, not as it was found: a boolean stored as 7 comes back
		// as 1, 1000 context lines come back as 3, and version 99 becomes 2.
		std::optional<RawAttr> raw = ReadRaw(c.attribute);
		ASSERT_TRUE(raw.has_value());
		EXPECT_EQ(raw->bytes, c.saved);
	}
}

TEST_P(ModelSettingsTest, AFrameThatIsNotFiniteIsNeverSaved)
{
	MakeSettings();
	WriteRaw("WindowFrame", B_RECT_TYPE, lefloats(40, 50, 640, 450));
	// Each pass loads the good frame again and spoils only its right edge. One bad edge holds back
	// the whole rectangle, so the earlier bytes stay, while the save still returns B_OK. This
	// differs from a bad frame met on loading, which is replaced by the default frame and then
	// saved as such.
	for (float spoiled : {std::nanf(""), std::numeric_limits<float>::infinity()}) {
		SCOPED_TRACE(spoiled);
		Model model;
		ASSERT_EQ(model.LoadPrefs(), B_OK);
		model.fFrame.right = spoiled;
		model.fTextOnly = false;
		ASSERT_EQ(model.SavePrefs(), B_OK);
		EXPECT_EQ(ReadRaw("WindowFrame")->bytes, lefloats(40, 50, 640, 450));
		EXPECT_EQ(ReadRaw("TextOnly")->bytes, le32(0)) << "the rest is saved";
	}
}

TEST_P(ModelSettingsTest, LoadsWhatIsStoredAndLeavesTheRest)
{
	// Only some attributes, no "Version": the others keep their defaults.
	MakeSettings();
	WriteRaw("RecurseLinks", B_INT32_TYPE, le32(1));
	WriteRaw("TextOnly", B_INT32_TYPE, le32(0));
	WriteRaw("Encoding", B_INT32_TYPE, le32(11));
	Model model;
	// Set before the load to a value that is neither the default nor stored. It survives, which
	// shows that an absent attribute leaves the field as it is, rather than resetting it to the
	// default.
	model.fFilePanelPath = "/kept";
	ASSERT_EQ(model.LoadPrefs(), B_OK);
	EXPECT_STREQ(model.fFileFilter.String(), "") << "a file without a filter filters nothing";
	EXPECT_FALSE(model.fRegularExpression) << "a file of an older version has none";
	EXPECT_FALSE(model.fWholeWords);
	EXPECT_EQ(model.fContextLines, 0);
	EXPECT_TRUE(model.fRecurseLinks);
	EXPECT_FALSE(model.fTextOnly);
	EXPECT_EQ(model.fEncoding, 11u);
	EXPECT_TRUE(model.fRecurseDirs);
	EXPECT_TRUE(model.fEscapeText);
	EXPECT_FALSE(model.fShowContents);
	EXPECT_FALSE(model.fSortByName) << "a file without the later options leaves them off";
	EXPECT_FALSE(model.fSkipIgnored);
	EXPECT_EQ(model.fFrame, BRect(100, 100, 500, 400));
	EXPECT_STREQ(model.fFilePanelPath.String(), "/kept");
}

TEST_P(ModelSettingsTest, SavingLeavesTheHistoryDataUntouched)
{
	// The zero byte inside needs the explicit length. The 26 bytes are the 25 written in the
	// literal and its terminator.
	const std::string history = std::string("any bytes\0\x01\x02 of a history", 26);
	MakeSettings(history);
	Model model;
	model.fShowContents = true;
	ASSERT_EQ(model.SavePrefs(), B_OK);
	// The first save creates the attributes and the second replaces existing ones; neither may
	// touch the data.
	ASSERT_EQ(model.SavePrefs(), B_OK);
	EXPECT_EQ(Data(), history);
	ASSERT_TRUE(ReadRaw("ShowContents").has_value());
	EXPECT_EQ(ReadRaw("ShowContents")->bytes, le32(1));
}

TEST_P(ModelSettingsTest, WaitsForAHolderThatLetsGoSoon)
{
	MakeSettings();
	WriteRaw("Encoding", B_INT32_TYPE, le32(12));
	BFile holder(fSettings.c_str(), B_READ_ONLY);
	ASSERT_EQ(holder.InitCheck(), B_OK);
	ASSERT_EQ(holder.Lock(), B_OK);
	// Let go well within the wait, as a save that flushes to a slow disk does.
	std::thread release([&holder] {
		// The lock is already held when this thread starts, so the load below meets it unless the
		// test thread is held up for the full 300 milliseconds.
		std::this_thread::sleep_for(std::chrono::milliseconds(300));
		(void)holder.Unlock();
	});
	Model model;
	// The load has to come before the join. Joining first would wait for the unlock, and the load
	// would then find the file free and never have to wait.
	status_t loaded = model.LoadPrefs();
	// Joined before the assertion, because ASSERT_EQ returns from the test on failure and
	// destroying a std::thread that is still joinable ends the whole process.
	release.join();
	ASSERT_EQ(loaded, B_OK);
	EXPECT_EQ(model.fEncoding, 12u);
}

TEST_P(ModelSettingsTest, LoadsAndSavesBesideAConcurrentLockHolder)
{
	int number = 0;
	for (const ConcurrentHolder& kind : kConcurrentHolders) {
		SCOPED_TRACE(kind.name);
		UseConfigFolder("config-" + std::to_string(number++));
		MakeSettings();
		WriteRaw("Encoding", B_INT32_TYPE, le32(12));
		// The handle stays in scope until this kind's pass is over, so it outlasts all twenty
		// windows.
		std::shared_ptr<void> holder = StartHolder(kind, 12);
		// Each pass is a new window: it must start from the stored settings, and its save must
		// reach the file (the other window saves the same encoding, and frames of its own).
		for (int window = 0; window < 20; window++) {
			SCOPED_TRACE(window);
			Model model;
			ASSERT_EQ(model.LoadPrefs(), B_OK);
			EXPECT_EQ(model.fEncoding, 12u);
			// The left edge carries the pass number, so bytes left by an earlier pass cannot
			// satisfy the check: window 3 expects (3, 0, 600, 500).
			model.fFrame = BRect(float(window), 0, 600, 500);
			ASSERT_EQ(model.SavePrefs(), B_OK);
			// Another window that saves its own frames may replace this one between the save and
			// the read, so the stored frame is compared only for holders marked as a process.
			if (kind.process) {
				EXPECT_EQ(ReadRaw("WindowFrame")->bytes, lefloats(float(window), 0, 600, 500));
			}
		}
	}
}

TEST_P(ModelSettingsTest, AWindowThatCouldNotLoadDoesNotSaveOverTheSettings)
{
	MakeSettings();
	WriteRaw("RecurseDirs", B_INT32_TYPE, le32(0));
	WriteRaw("Encoding", B_INT32_TYPE, le32(12));

	BFile holder(fSettings.c_str(), B_READ_ONLY);
	ASSERT_EQ(holder.InitCheck(), B_OK);
	ASSERT_EQ(holder.Lock(), B_OK);

	// Held past the wait: the load is given up and the window keeps its defaults.
	Model model;
	EXPECT_NE(model.LoadPrefs(), B_OK);
	expect_defaults(model, fHome);
	// A window that has not loaded yet saves nothing either while the lock is held.
	Model fresh;
	// Differs from both the default 0 and the stored 12, so a save that slipped through would be
	// visible.
	fresh.fEncoding = 13;
	EXPECT_NE(fresh.SavePrefs(), B_OK);
	// MakeSettings() plants no "Version", while a completed save adds one. Its absence therefore
	// shows that the save did not even begin to write.
	EXPECT_FALSE(ReadRaw("Version").has_value()) << "nothing at all is written";

	// Once the holder lets go, the window that could not load still leaves the file alone.
	ASSERT_EQ(holder.Unlock(), B_OK);
	model.fEncoding = 11;
	// The lock is free now, so this refusal comes from the failed load that the Model remembers.
	// Saving here would put defaults over settings the window has never seen, such as fRecurseDirs
	// true over the stored 0.
	EXPECT_NE(model.SavePrefs(), B_OK);
	EXPECT_EQ(ReadRaw("Encoding")->bytes, le32(12));
	EXPECT_EQ(ReadRaw("RecurseDirs")->bytes, le32(0));
	EXPECT_FALSE(ReadRaw("Version").has_value()) << "nothing at all is written";

	// A later load succeeds; from then on its saves are written.
	ASSERT_EQ(model.LoadPrefs(), B_OK);
	EXPECT_EQ(model.fEncoding, 12u);
	// Set once more, since the successful load has just put the stored 12 over the 11 assigned
	// earlier.
	model.fEncoding = 11;
	ASSERT_EQ(model.SavePrefs(), B_OK);
	EXPECT_EQ(ReadRaw("Encoding")->bytes, le32(11));
	// Still 0, now because the load brought false into the Model and the save wrote it back.
	EXPECT_EQ(ReadRaw("RecurseDirs")->bytes, le32(0));
}

TEST_P(ModelSettingsTest, AMissingFileDoesNotStopTheFirstSave)
{
	Model model;
	// The load reports an error here as it does for a held lock, but with no file there is nothing
	// to overwrite, so this failure must not block later saves.
	EXPECT_NE(model.LoadPrefs(), B_OK);
	model.fEncoding = 11;
	ASSERT_EQ(model.SavePrefs(), B_OK);
	EXPECT_EQ(ReadRaw("Encoding")->bytes, le32(11));
}

TEST_P(ModelSettingsTest, TheSettingsFileIsCreatedForItsOwnerAlone)
{
	// With this mask a file created with mode 0666 would end up as 0644, so the 0600 expected
	// below must come from the code that creates the file. The mask belongs to the whole process
	// and is put back at the end.
	const mode_t oldMask = umask(022);
	const struct {
		const char* name;
		std::function<void(Model&)> create;
	} cases[] = {
	    {"saving the settings", [](Model& m) { ASSERT_EQ(m.SavePrefs(), B_OK); }},
	    {"adding to the history", [](Model& m) { m.AddToHistory("secret text"); }},
	    {"saving the history",
	     [](Model& m) {
		     BList list;
		     BString text("secret text");
		     // The list holds only the pointer, so the text on the stack has to live until
		     // SaveHistory() returns.
		     list.AddItem(&text);
		     ASSERT_EQ(m.SaveHistory(&list), B_OK);
	     }},
	};
	int number = 0;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		UseConfigFolder("config-" + std::to_string(number++));
		Model model;
		c.create(model);
		struct stat st;
		ASSERT_EQ(stat(fSettings.c_str(), &st), 0);
		// The mask drops the file type bits but keeps the set-id and sticky bits, which must be
		// clear as well.
		EXPECT_EQ(st.st_mode & 07777, mode_t(0600));
	}
	umask(oldMask);
}

TEST_P(ModelSettingsTest, APanelFolderThatIsGoneGivesWayToTheHomeFolder)
{
	const std::string kept = fRoot + "/kept folder";
	ASSERT_EQ(mkdir(kept.c_str(), 0700), 0);
	const std::string file = fRoot + "/a file";
	MakeSettings();
	// Turns the fixture's regular file into a path that exists but is no folder; a check for mere
	// existence would wrongly accept it.
	ASSERT_EQ(rename(fSettings.c_str(), file.c_str()), 0);
	const struct {
		const char* name;
		std::string path;
		std::string expected;
	} cases[] = {
	    {"an existing folder stays", kept, kept},
	    {"a removed folder", fRoot + "/removed", fHome},
	    {"a file", file, fHome},
	    {"the empty path", "", fHome},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		Model model;
		model.fFilePanelPath = c.path.c_str();
		model.ForgetMissingPanelFolder();
		EXPECT_EQ(model.fFilePanelPath.Std(), c.expected);
	}

	// Without a home folder the panel opens at the root.
	ASSERT_EQ(rmdir(fHome.c_str()), 0);
	Model model;
	model.fFilePanelPath = (fRoot + "/removed").c_str();
	model.ForgetMissingPanelFolder();
	EXPECT_STREQ(model.fFilePanelPath.String(), "/");
}

INSTANTIATE_TEST_SUITE_P(Stores, ModelSettingsTest, ::testing::Bool(), store_name);

class ModelDamagedStoreTest : public ModelFixture {
protected:
	std::string StorePath() const { return fConfig + "/.RummixfinderSettings.attributes"; }

	void WriteFile(const std::string& path, const std::string& bytes)
	{
		// O_TRUNC matters for the second damage, which is shorter than the store it replaces and
		// must leave no old bytes behind it.
		int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		ASSERT_GE(fd, 0);
		ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
		close(fd);
	}

	std::string ReadFile(const std::string& path) const
	{
		std::string content;
		// The marker keeps a missing file apart from an empty one. Without it, the case with an
		// empty store would pass even if no ".damaged" copy had been made.
		return read_whole_file(path, &content) ? content : "<missing>";
	}
};

// Where the file system has no user extended attributes, a store that no longer parses must
// not keep every later save from reaching the file.
TEST_P(ModelDamagedStoreTest, ADamagedStoreGoesAsideAndANewOneIsStarted)
{
	// The start of a well-formed store. The first two cases each spoil one part of it; the last
	// two keep it and go wrong in what follows, such as announcing more values than there are
	// bytes for.
	const std::string header = std::string("RXAT", 4) + le32(1);
	const struct {
		const char* name;
		std::string bytes;
	} cases[] = {
	    {"another magic", "XXXX" + le32(1) + le32(0)},
	    {"another version", std::string("RXAT", 4) + le32(9) + le32(0)},
	    {"an empty file", ""},
	    {"a value past the end", header + le32(1) + le32(8) + "Encoding" + le32(100) + "ab"},
	    {"more values than it holds", header + le32(3) + le32(1) + "a" + le32(0)},
	};
	int number = 0;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		UseConfigFolder("config-" + std::to_string(number++));
		MakeSettings();
		WriteFile(StorePath(), c.bytes);

		Model model;
		// A damaged store does not fail the load: the Model keeps its defaults and, unlike after a
		// held lock, may save at once.
		ASSERT_EQ(model.LoadPrefs(), B_OK);
		expect_defaults(model, fHome);
		model.fEncoding = 11;
		model.fInvokePe = true;
		ASSERT_EQ(model.SavePrefs(), B_OK);

		EXPECT_EQ(ReadFile(StorePath() + ".damaged"), c.bytes) << "the damaged store is kept";
		ASSERT_TRUE(ReadRaw("Encoding").has_value());
		EXPECT_EQ(ReadRaw("Encoding")->bytes, le32(11));
		EXPECT_EQ(ReadRaw("Version")->bytes, le32(2)) << "every attribute reaches the new store";
		// Loads from the store just started, which shows that it parses and not merely that it was
		// written.
		Model next;
		ASSERT_EQ(next.LoadPrefs(), B_OK);
		EXPECT_EQ(next.fEncoding, 11u);
		EXPECT_TRUE(next.fInvokePe);
	}

	// A second damage keeps the first one's copy too.
	WriteFile(StorePath(), "damaged again");
	Model model;
	// This Model has never loaded, so it saves its defaults, and the encoding read below is 0
	// instead of the 11 saved before.
	ASSERT_EQ(model.SavePrefs(), B_OK);
	// The folder of the last case is still in use here, so the first copy is that of cases[4]. The
	// new copy gets a numbered name rather than replacing it.
	EXPECT_EQ(ReadFile(StorePath() + ".damaged"), cases[4].bytes);
	EXPECT_EQ(ReadFile(StorePath() + ".damaged-2"), "damaged again");
	EXPECT_EQ(ReadRaw("Encoding")->bytes, le32(0));
}

INSTANTIATE_TEST_SUITE_P(Stores, ModelDamagedStoreTest, ::testing::Values(true), store_name);

} // namespace
