// MIME type strings and their supertypes, as the text-only filter compares them.

#include "platform/storage/MimeType.h"

#include <gtest/gtest.h>

namespace {

// Checks BMimeType on literal strings for validity, supertype and equality, without touching any
// files. Each string is tested through the static IsValid and through an object, and both must
// agree. An object made from an invalid string holds no type at all.
TEST(MimeTypeTest, ValidityAndSupertypeTable)
{
	struct Row {
		const char* type;
		bool valid;
		bool supertypeOnly;
		const char* supertype; // nullptr: GetSupertype fails
	};
	// A valid type is a lone supertype or two non-empty parts around one slash. Blanks, non-ASCII
	// bytes and parameters such as a charset are refused.
	const Row kRows[] = {
	    {"text/plain", true, false, "text"},
	    {"message/rfc822", true, false, "message"},
	    {"application/x-vnd.Be-elfexecutable", true, false, "application"},
	    {"text/x-c++src", true, false, "text"},
	    {"image/svg+xml", true, false, "image"},
	    {"text", true, true, nullptr},
	    {"", false, false, nullptr},
	    {"/plain", false, false, nullptr},
	    {"text/", false, false, nullptr},
	    {"text/pl ain", false, false, nullptr},
	    {"text/plain/extra", false, false, nullptr},
	    {"text/pl\xc3\xa4in", false, false, nullptr},
	    {"text/plain; charset=utf-8", false, false, nullptr},
	};
	for (const Row& row : kRows) {
		SCOPED_TRACE(row.type);
		EXPECT_EQ(BMimeType::IsValid(row.type), row.valid);
		BMimeType mime(row.type);
		EXPECT_EQ(mime.InitCheck() == B_OK, row.valid);
		EXPECT_EQ(mime.IsValid(), row.valid);
		EXPECT_EQ(mime.IsSupertypeOnly(), row.supertypeOnly);
		if (row.valid)
			EXPECT_STREQ(mime.Type(), row.type);
		else
			EXPECT_EQ(mime.Type(), nullptr);
		BMimeType super;
		status_t status = mime.GetSupertype(&super);
		if (row.supertype == nullptr) {
			EXPECT_NE(status, B_OK);
			// A failed call must leave the result unset. This also covers plain "text", which is
			// valid but has no supertype above it.
			EXPECT_EQ(super.Type(), nullptr);
		} else {
			ASSERT_EQ(status, B_OK);
			EXPECT_STREQ(super.Type(), row.supertype);
			EXPECT_TRUE(super.IsSupertypeOnly());
		}
	}
	EXPECT_FALSE(BMimeType::IsValid(nullptr));
	// The letters are allowed, so the length alone makes this invalid.
	EXPECT_FALSE(BMimeType::IsValid(std::string(B_MIME_TYPE_LENGTH, 'a').c_str()));
}

TEST(MimeTypeTest, Comparison)
{
	// Upper and lower case count as the same.
	EXPECT_TRUE(BMimeType("text/plain") == BMimeType("Text/Plain"));
	EXPECT_TRUE(BMimeType("text/plain") == "text/plain");
	EXPECT_FALSE(BMimeType("text/plain") == "text/html");
	// An unset type equals another unset type but no real one.
	EXPECT_FALSE(BMimeType() == "text/plain");
	EXPECT_TRUE(BMimeType() == BMimeType());
}

} // namespace
