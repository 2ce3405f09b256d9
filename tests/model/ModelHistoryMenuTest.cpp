/*
 * Checks the menu built from the search history: its order, its labels and the message each item
 * carries. The history comes from AddToHistory or from a damaged settings file, and
 * FillHistoryMenu then adds to a menu that the test inspects.
 */
#include "tests/model/ModelFixture.h"

#include "model/MessageCodes.h"
#include "platform/interface/Menu.h"
#include "platform/interface/MenuItem.h"

namespace {

class ModelHistoryMenuTest : public ModelFixture {};

TEST_P(ModelHistoryMenuTest, AppendsOneItemPerTextNewestFirst)
{
	Model model;
	// The second "b" moves to the end, so the history is a, c, b and the menu lists b, c, a.
	for (const char* text : {"a", "b", "c", "b"})
		model.AddToHistory(text);

	BMenu menu("History");
	menu.AddItem(new BMenuItem("already there", new BMessage(1)));
	model.FillHistoryMenu(&menu);

	const char* expected[] = {"already there", "b", "c", "a"};
	ASSERT_EQ(menu.CountItems(), 4);
	for (int32 i = 1; i < menu.CountItems(); i++) {
		SCOPED_TRACE(expected[i]);
		BMenuItem* item = menu.ItemAt(i);
		ASSERT_NE(item, nullptr);
		EXPECT_STREQ(item->Label(), expected[i]);
		// Starts at 1 so that the check for 0 shows that Shortcut wrote to it.
		uint32 modifiers = 1;
		EXPECT_EQ(item->Shortcut(&modifiers), 0);
		EXPECT_EQ(modifiers, 0u);
		ASSERT_NE(item->Message(), nullptr);
		EXPECT_EQ(item->Message()->what, 1012u);
		const char* text = nullptr;
		ASSERT_EQ(item->Message()->FindString("text", &text), B_OK);
		EXPECT_STREQ(text, expected[i]);
		type_code type;
		int32 count = 0;
		ASSERT_EQ(item->Message()->GetInfo("text", &type, &count), B_OK);
		EXPECT_EQ(type, B_STRING_TYPE);
		EXPECT_EQ(count, 1);
	}
	EXPECT_STREQ(menu.ItemAt(0)->Label(), "already there");
}

TEST_P(ModelHistoryMenuTest, ShowsNothingWithoutAHistory)
{
	Model model;
	BMenu menu("History");
	model.FillHistoryMenu(&menu);
	EXPECT_EQ(menu.CountItems(), 0);
	EXPECT_FALSE(SettingsExist());

	// The file now exists, but its data is no message, so it counts as no history.
	MakeSettings("garbage");
	model.FillHistoryMenu(&menu);
	EXPECT_EQ(menu.CountItems(), 0);
}

INSTANTIATE_TEST_SUITE_P(Stores, ModelHistoryMenuTest, ::testing::Bool(), store_name);

} // namespace
