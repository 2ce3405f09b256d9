// The identity embedded in an executable: read back from a built program, also once stripped;
// files without one, and damaged records, fail cleanly.

#include <cstring>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "RosterTestSupport.h"
#include "platform/storage/AppFileInfo.h"
#include "platform/storage/File.h"

namespace {

// Reads the whole file; one that cannot be opened gives an empty vector, not an error.
std::vector<uint8> read_bytes(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	return std::vector<uint8>(std::istreambuf_iterator<char>(in), {});
}

class AppFileInfoTest : public RosterFixture {};

TEST_F(AppFileInfoTest, ReadsTheIdentityOfABuiltExecutableAlsoAfterStrip)
{
	std::string stripped = fRoot + "/stripped-app";
	ASSERT_EQ(
	    system(("cp '" SINGLE_APP "' '" + stripped + "' && strip '" + stripped + "'").c_str()), 0);
	ASSERT_LT(read_bytes(stripped).size(), read_bytes(SINGLE_APP).size()) << "strip did work";

	for (const std::string& path : {std::string(SINGLE_APP), stripped}) {
		SCOPED_TRACE(path);
		BFile file(path.c_str(), B_READ_ONLY);
		ASSERT_EQ(file.InitCheck(), B_OK);
		BAppFileInfo info;
		ASSERT_EQ(info.SetTo(&file), B_OK);

		version_info version;
		// Fills the struct with a pattern, so that a field expected to be 0, such as internal,
		// must really have been written.
		memset(&version, 0x55, sizeof(version));
		ASSERT_EQ(info.GetVersionInfo(&version, B_APP_VERSION_KIND), B_OK);
		EXPECT_EQ(version.major, uint32(RUMMIXFINDER_VERSION_MAJOR));
		EXPECT_EQ(version.middle, uint32(RUMMIXFINDER_VERSION_MIDDLE));
		EXPECT_EQ(version.minor, uint32(RUMMIXFINDER_VERSION_MINOR));
		EXPECT_EQ(version.variety, uint32(B_FINAL_VERSION));
		EXPECT_EQ(version.internal, 0u);
		EXPECT_STREQ(version.short_info, "Context search using Grep");
		EXPECT_STREQ(version.long_info, "Context search in Tracker, a GUI wrapper of /bin/grep.");
		// The program carries a version of the application kind alone; asking for the other kind
		// reports a missing name and not a broken file.
		EXPECT_EQ(info.GetVersionInfo(&version, B_SYSTEM_VERSION_KIND), B_NAME_NOT_FOUND);

		char signature[B_MIME_TYPE_LENGTH];
		ASSERT_EQ(info.GetSignature(signature), B_OK);
		EXPECT_STREQ(signature, "application/x-vnd.test-roster-single");
		// 99 differs from the expected 0, which therefore has to come from the call.
		uint32 flags = 99;
		ASSERT_EQ(info.GetAppFlags(&flags), B_OK);
		EXPECT_EQ(flags, 0u);
		std::vector<std::string> types;
		ASSERT_EQ(info.GetSupportedTypesList(&types), B_OK);
		EXPECT_EQ(types, (std::vector<std::string>{"text", "application/x-vnd.Be-directory",
		                                           "application/x-vnd.Be-symlink"}));
		// The list holds "Be-directory" with a capital; the lower-case query must match, as types
		// compare without case.
		EXPECT_TRUE(info.IsSupportedType("application/x-vnd.be-directory"));
		EXPECT_FALSE(info.IsSupportedType("image/png"));

		std::vector<uint8> icon;
		ASSERT_EQ(info.GetIcon(&icon, B_LARGE_ICON), B_OK);
		// The large icon must come back byte for byte as the file it was built from.
		EXPECT_EQ(icon, read_bytes(ICON32));
		ASSERT_EQ(info.GetIcon(&icon, B_MINI_ICON), B_OK);
		EXPECT_FALSE(icon.empty());
	}
}

TEST_F(AppFileInfoTest, FilesWithoutAnIdentityFailCleanly)
{
	std::vector<uint8> program = read_bytes(SINGLE_APP);
	std::string truncated = fRoot + "/truncated";
	{
		// The block closes the stream, so the 200 bytes are on disk before the file is opened for
		// reading. The result begins like a real program but ends early.
		std::ofstream out(truncated, std::ios::binary);
		out.write(reinterpret_cast<const char*>(program.data()), 200);
	}
	WriteFile(fRoot + "/text", "just some text\n");
	WriteFile(fRoot + "/empty", "");

	for (const std::string& path :
	     {std::string(MULTI_APP), truncated, fRoot + "/text", fRoot + "/empty"}) {
		SCOPED_TRACE(path);
		BFile file(path.c_str(), B_READ_ONLY);
		ASSERT_EQ(file.InitCheck(), B_OK);
		BAppFileInfo info(&file);
		EXPECT_NE(info.InitCheck(), B_OK);
		version_info version;
		// After a failed setup each getter asked here reports B_NO_INIT instead of returning
		// leftovers.
		EXPECT_EQ(info.GetVersionInfo(&version, B_APP_VERSION_KIND), B_NO_INIT);
		char signature[B_MIME_TYPE_LENGTH];
		EXPECT_EQ(info.GetSignature(signature), B_NO_INIT);
	}
	// A file object that was never opened is treated like a null pointer: both are bad arguments.
	BFile unset;
	BAppFileInfo info;
	EXPECT_EQ(info.SetTo(&unset), B_BAD_VALUE);
	EXPECT_EQ(info.SetTo(nullptr), B_BAD_VALUE);
}

TEST(AppIdentityRecordTest, RoundTripsAndRejectsDamage)
{
	app_identity identity;
	identity.signature = "application/x-vnd.test";
	identity.flags = 1;
	identity.types = {"text", "image/png"};
	identity.hasVersion = true;
	identity.version.major = 2;
	identity.version.variety = 3;
	strcpy(identity.version.short_info, "short");
	strcpy(identity.version.long_info, "long text");
	// The mini icon is left out on purpose; it must decode as empty and not take over the large
	// one.
	identity.largeIcon = {1, 2, 3, 4, 5};
	std::vector<uint8> record = encode_app_identity(identity);

	app_identity decoded;
	ASSERT_EQ(decode_app_identity(record.data(), record.size(), &decoded), B_OK);
	EXPECT_EQ(decoded.signature, identity.signature);
	EXPECT_EQ(decoded.flags, 1u);
	EXPECT_EQ(decoded.types, identity.types);
	EXPECT_TRUE(decoded.hasVersion);
	EXPECT_EQ(decoded.version.major, 2u);
	EXPECT_EQ(decoded.version.variety, 3u);
	EXPECT_STREQ(decoded.version.short_info, "short");
	EXPECT_STREQ(decoded.version.long_info, "long text");
	EXPECT_EQ(decoded.largeIcon, identity.largeIcon);
	EXPECT_TRUE(decoded.miniIcon.empty());

	struct Row {
		const char* name;
		// Gets the record by pointer, since some damages shorten it and others overwrite bytes in
		// place.
		std::function<void(std::vector<uint8>*)> damage;
	};
	// Writes the number low byte first, as the record stores it: 0x7fffffff becomes ff ff ff 7f.
	// The caller must make sure that four bytes exist at the offset.
	auto set_u32 = [](std::vector<uint8>* bytes, size_t at, uint32 value) {
		for (int i = 0; i < 4; i++)
			(*bytes)[at + i] = uint8(value >> (8 * i));
	};
	// The rows rely on the record's layout: a 16-byte header with the format at offset 8 and the
	// total size at 12, then the first field, whose length sits 4 bytes in, at 20. A change of the
	// layout must be followed here.
	const Row rows[] = {
	    {"wrong magic", [](std::vector<uint8>* r) { (*r)[0] = 'X'; }},
	    {"newer format", [&](std::vector<uint8>* r) { set_u32(r, 8, 2); }},
	    {"total beyond the data", [&](std::vector<uint8>* r) { set_u32(r, 12, r->size() + 1); }},
	    {"total below the header", [&](std::vector<uint8>* r) { set_u32(r, 12, 4); }},
	    {"field longer than the record",
	     [&](std::vector<uint8>* r) { set_u32(r, 16 + 4, 0x7fffffff); }},
	    {"cut inside a field", [](std::vector<uint8>* r) { r->resize(20); }},
	    {"cut inside the header", [](std::vector<uint8>* r) { r->resize(10); }},
	};
	for (const Row& row : rows) {
		SCOPED_TRACE(row.name);
		std::vector<uint8> damaged = record;
		row.damage(&damaged);
		// A record cut to 20 bytes would already fail because its total exceeds the data. Setting
		// the total to 20 lets decoding get as far as the cut field. The size check keeps the
		// write inside the vector.
		if (damaged.size() >= 16 && std::string(row.name) == "cut inside a field")
			set_u32(&damaged, 12, uint32(damaged.size()));
		app_identity result;
		result.signature = "untouched";
		EXPECT_NE(decode_app_identity(damaged.data(), damaged.size(), &result), B_OK);
		// A failed decode must leave the caller's identity as it was.
		EXPECT_EQ(result.signature, "untouched");
	}

	// Encoding accepts an identity without a signature; it is decoding that refuses the record.
	app_identity unsigned_;
	std::vector<uint8> noSignature = encode_app_identity(unsigned_);
	EXPECT_NE(decode_app_identity(noSignature.data(), noSignature.size(), &decoded), B_OK);
}

} // namespace
