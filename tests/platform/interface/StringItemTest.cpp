// String rows made either way hold their text, change it, and go with the list or alone.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/interface/OutlineListView.h"
#include "platform/interface/StringItem.h"

namespace {

// A row of a derived class, made with plain new, as file rows are.
class NamedItem : public BStringItem {
public:
	explicit NamedItem(const char* text) : BStringItem(text), name(text) {}
	std::string name;
};

} // namespace

TEST(StringItemTest, RowsMadeWithTheirTextHoldChangeAndHighlightItAsOthersDo)
{
	struct Case {
		const char* name;
		std::string text;
	};
	const Case cases[] = {
	    {"empty", ""},
	    {"a line of grep's output", "12:the needle is here "},
	    {"a long piece", std::string(1023, 'x')},
	    {"bytes of UTF-8", "1:caf\xc3\xa9 \xe6\x97\xa5"},
	};
	for (const Case& row : cases) {
		SCOPED_TRACE(row.name);
		// Given with more bytes behind it than the row takes.
		const std::string source = row.text + "TAIL";
		std::unique_ptr<BListItem> item(
		    BStringItem::MakeWithText(source.data(), row.text.size(), 1, false));
		auto* text = dynamic_cast<BStringItem*>(item.get());
		ASSERT_NE(text, nullptr);
		EXPECT_EQ(std::string(text->Text()), row.text);
		EXPECT_EQ(std::string(text->DisplayText()), row.text);
		EXPECT_EQ(text->OutlineLevel(), 1u);
		EXPECT_FALSE(text->IsExpanded());

		text->SetHighlights(TextRanges({{0, 1}}));
		EXPECT_EQ(text->Highlights().Count(), 1);
		text->SetText("another text, longer than the first one was");
		EXPECT_STREQ(text->Text(), "another text, longer than the first one was");
		text->SetText("");
		EXPECT_STREQ(text->Text(), "");
	}
}

TEST(StringItemTest, TheListDeletesRowsOfEveryKindWithItself)
{
	auto list = std::make_unique<BOutlineListView>(BRect(0, 0, 10, 10), "list");
	auto* file = new NamedItem("/tmp/a.txt");
	ASSERT_TRUE(list->AddItem(file));
	for (int i = 0; i < 100; i++) {
		const std::string line = std::to_string(i) + ":line";
		ASSERT_TRUE(list->AddUnder(BStringItem::MakeWithText(line.data(), line.size()), file));
	}
	ASSERT_TRUE(list->AddItem(new BStringItem("an error row")));
	EXPECT_EQ(list->FullListCountItems(), 102);
	EXPECT_STREQ(dynamic_cast<BStringItem*>(list->FullListItemAt(1))->Text(), "99:line");
	EXPECT_EQ(dynamic_cast<NamedItem*>(list->FullListItemAt(0))->name, "/tmp/a.txt");
	// A row deleted on its own leaves the list.
	delete list->FullListItemAt(1);
	EXPECT_EQ(list->FullListCountItems(), 101);
	list->MakeEmptyAndDeleteItems();
	EXPECT_EQ(list->FullListCountItems(), 0);
	ASSERT_TRUE(list->AddItem(BStringItem::MakeWithText("x", 1)));
	// The rest goes with the list (a leak or a mismatched release shows under the sanitizers).
}
