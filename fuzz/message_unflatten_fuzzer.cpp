// Feeds arbitrary bytes to BMessage::Unflatten, from a buffer and from a stream. Whatever
// parses must flatten to exactly its flattened size and parse again to the same bytes.

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/app/Message.h"

namespace {

void check_round_trip(const BMessage& message)
{
	ssize_t size = message.FlattenedSize();
	std::vector<char> bytes(size_t(size) + 1, '\x5a');
	if (message.Flatten(bytes.data(), size) != B_OK)
		abort();
	if (bytes[size_t(size)] != '\x5a')
		abort(); // wrote past its own flattened size
	BMessage again;
	if (again.Unflatten(bytes.data(), size) != B_OK)
		abort();
	std::vector<char> second(size_t(again.FlattenedSize()));
	if (second.size() != size_t(size) || again.Flatten(second.data(), size) != B_OK)
		abort();
	if (!std::equal(second.begin(), second.end(), bytes.begin()))
		abort();
	// Walking the specifiers must be safe on whatever was read.
	int32 index;
	BMessage specifier;
	int32 what;
	const char* property;
	while (again.GetCurrentSpecifier(&index, &specifier, &what, &property) == B_OK)
		again.PopSpecifier();
	(void)again.ToString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	BMessage fromBuffer;
	if (fromBuffer.Unflatten(reinterpret_cast<const char*>(data), ssize_t(size)) == B_OK)
		check_round_trip(fromBuffer);

	BMemoryIO stream(data, size);
	BMessage fromStream;
	while (fromStream.Unflatten(&stream) == B_OK)
		check_round_trip(fromStream);
	return 0;
}
