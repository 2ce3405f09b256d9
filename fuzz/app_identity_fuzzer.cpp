// Feeds arbitrary bytes to the identity reader, as an executable's file (the roster reads the
// identity of any file it is asked to launch) and as a bare record. Whatever decodes must encode
// and decode again to the same identity.

#include <cstdlib>
#include <cstring>

#include "platform/storage/AppFileInfo.h"
#include "platform/support/DataIO.h"

namespace {

bool same(const app_identity& a, const app_identity& b)
{
	return a.signature == b.signature && a.flags == b.flags && a.types == b.types &&
	       a.hasVersion == b.hasVersion && a.largeIcon == b.largeIcon && a.miniIcon == b.miniIcon &&
	       (!a.hasVersion ||
	        (a.version.major == b.version.major && a.version.internal == b.version.internal &&
	         strcmp(a.version.short_info, b.version.short_info) == 0 &&
	         strcmp(a.version.long_info, b.version.long_info) == 0));
}

void check(const app_identity& identity)
{
	std::vector<uint8> record = encode_app_identity(identity);
	app_identity again;
	if (decode_app_identity(record.data(), record.size(), &again) != B_OK || !same(identity, again))
		abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	BMemoryIO file(data, size);
	app_identity fromFile;
	if (read_app_identity(&file, &fromFile) == B_OK)
		check(fromFile);
	app_identity fromRecord;
	if (decode_app_identity(data, size, &fromRecord) == B_OK)
		check(fromRecord);
	return 0;
}
