/*
 * Turns a BMessage into little-endian bytes and back, checking the input as it is read. Flattening
 * takes two passes: FlattenedSize measures, the caller provides that much room, and Write fills it
 * without bounds checks, so the two must count the same parts. Reading from a stream only collects
 * the bytes; the buffer form of Read then parses them through a bounded Reader. It passes each
 * value to CheckValue, which calls Read again, one level deeper, for a nested message. The parsed
 * fields gather in a local vector and move into the caller's message at the end.
 */
#include "platform/app/MessageFormat.h"

#include <atomic>
#include <bit>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "platform/app/MessageFields.h"
#include "platform/support/ByteOrder.h"

namespace {

// A flattened message is read in pieces of this size, so that a length field promising more
// than the stream holds costs no more memory than the stream gave.
constexpr size_t kReadChunk = 64 * 1024;

// The smallest field: type, name length, a one-byte name, fixed flag, value count, one empty
// value's length.
constexpr size_t kMinFieldSize = 4 + 4 + 1 + 1 + 4 + 4;

std::atomic<size_t> sLimitForTesting{0};

constexpr uint32 kFlagReply = 1;
// Read refuses a header with a bit outside this set, so a new flag has to be added here as well as
// in Write.
constexpr uint32 kKnownFlags = kFlagReply;

// The width of the numbers a value of this type is made of, for byte-order conversion; 0 for
// values stored byte by byte.
size_t element_size(type_code type)
{
	// A point or rectangle is converted number by number: the 16 bytes of a rectangle are four
	// groups of 4, not one group of 16. References fall under 0 because EncodeRef already writes
	// them little-endian, and a second swap would spoil them.
	switch (type) {
	case B_INT16_TYPE:
	case B_UINT16_TYPE:
		return 2;
	case B_INT32_TYPE:
	case B_UINT32_TYPE:
	case B_FLOAT_TYPE:
	case B_POINT_TYPE:
	case B_RECT_TYPE:
	case B_MESSENGER_TYPE:
		return 4;
	case B_INT64_TYPE:
	case B_UINT64_TYPE:
	case B_DOUBLE_TYPE:
		return 8;
	case B_POINTER_TYPE:
		return sizeof(void*);
	default:
		return 0;
	}
}

size_t exact_ValueSize(type_code type)
{
	switch (type) {
	case B_BOOL_TYPE:
	case B_CHAR_TYPE:
	case B_INT8_TYPE:
	case B_UINT8_TYPE:
		return 1;
	case B_INT16_TYPE:
	case B_UINT16_TYPE:
		return 2;
	case B_INT32_TYPE:
	case B_UINT32_TYPE:
	case B_FLOAT_TYPE:
		return 4;
	case B_INT64_TYPE:
	case B_UINT64_TYPE:
	case B_DOUBLE_TYPE:
	case B_POINT_TYPE:
	case B_MESSENGER_TYPE:
		return 8;
	case B_POINTER_TYPE:
		return sizeof(void*);
	case B_RECT_TYPE:
		return 16;
	default:
		return 0;
	}
}

// Host order <-> little-endian, in place; nothing to do on little-endian hosts.
void convert_order(type_code type, uint8* data, size_t size)
{
	if constexpr (std::endian::native == std::endian::little)
		return;
	size_t width = element_size(type);
	if (width < 2)
		return;
	// On a big-endian host an 8-byte point has bytes 0-3, 1-2, 4-7 and 5-6 exchanged. Read
	// converts before CheckValue has tested the length, so a leftover shorter than width must stay
	// untouched: of 6 bytes given for an int32, only the first 4 are swapped.
	for (size_t offset = 0; offset + width <= size; offset += width) {
		for (size_t i = 0; i < width / 2; i++)
			std::swap(data[offset + i], data[offset + width - 1 - i]);
	}
}

class Writer {
public:
	explicit Writer(uint8* out) : fOut(out) {}

	void U32(uint32 value)
	{
		write_le32(fOut, value);
		fOut += 4;
	}
	void U8(uint8 value) { *fOut++ = value; }
	void Bytes(const void* data, size_t size)
	{
		// The data pointer of an empty vector may be null, which memcpy does not allow even for
		// zero bytes.
		if (size > 0)
			memcpy(fOut, data, size);
		fOut += size;
	}
	uint8* Here() const { return fOut; }
	void Skip(size_t size) { fOut += size; }

private:
	uint8* fOut;
};

// Reads from a bounded buffer; every read checks the bytes that remain first.
class Reader {
public:
	Reader(const uint8* data, size_t size) : fData(data), fLeft(size) {}

	bool U32(uint32* value)
	{
		if (fLeft < 4)
			return false;
		*value = read_le32(fData);
		fData += 4;
		fLeft -= 4;
		return true;
	}
	bool U8(uint8* value)
	{
		if (fLeft < 1)
			return false;
		*value = *fData++;
		fLeft--;
		return true;
	}
	// Hands out a pointer into the input, not a copy, so it is good only while the input lives.
	// Comparing size with what is left, instead of adding it to an offset, keeps a huge length
	// from wrapping around.
	bool Bytes(size_t size, const uint8** data)
	{
		if (fLeft < size)
			return false;
		*data = fData;
		fData += size;
		fLeft -= size;
		return true;
	}
	size_t Left() const { return fLeft; }

private:
	const uint8* fData;
	size_t fLeft;
};

} // namespace

size_t MessageFormat::ValueSize(type_code type, const BMessage::Value& value)
{
	// A nested message that came from Read has only the object and no bytes, so bytes.size() would
	// give 0 for it.
	if (type == B_MESSAGE_TYPE && value.message != nullptr)
		return FlattenedSize(*value.message);
	return value.bytes.size();
}

size_t MessageFormat::FlattenedSize(const BMessage& message)
{
	// Must add up exactly what Write puts out. One int32 value in a field named "x" makes 28 for
	// the header, 4 + 4 + 1 + 1 + 4 = 14 for the field and 4 + 4 for the value: 50 bytes.
	size_t size = kHeaderSize;
	for (const BMessage::Field& field : message.Fields()) {
		size += 4 + 4 + field.name.size() + 1 + 4;
		for (const BMessage::Value& value : field.values)
			size += 4 + ValueSize(field.type, value);
	}
	return size;
}

void set_flatten_limit_for_testing(size_t limit)
{
	sLimitForTesting = limit;
}

status_t MessageFormat::CheckSize(size_t size)
{
	size_t limit = sLimitForTesting != 0 ? sLimitForTesting.load() : size_t(kMaxSize);
	return size <= limit ? B_OK : B_BUFFER_OVERFLOW;
}

void MessageFormat::Write(const BMessage& message, uint8* out)
{
	Writer writer(out);
	writer.Bytes(kMagic, sizeof(kMagic));
	writer.U32(kVersion);
	writer.U32(uint32(FlattenedSize(message)));
	writer.U32(message.what);
	writer.U32(uint32(message.fCurrentSpecifier));
	writer.U32(message.fIsReply ? kFlagReply : 0);
	writer.U32(uint32(message.Fields().size()));
	for (const BMessage::Field& field : message.Fields()) {
		writer.U32(field.type);
		writer.U32(uint32(field.name.size()));
		writer.Bytes(field.name.data(), field.name.size());
		writer.U8(field.fixedSize ? 1 : 0);
		writer.U32(uint32(field.values.size()));
		for (const BMessage::Value& value : field.values) {
			size_t size = ValueSize(field.type, value);
			writer.U32(uint32(size));
			if (field.type == B_MESSAGE_TYPE && value.message != nullptr) {
				// The nested message goes straight into the same buffer through a Writer of its
				// own, so this one has to step over the bytes afterwards.
				Write(*value.message, writer.Here());
				writer.Skip(size);
				continue;
			}
			uint8* start = writer.Here();
			writer.Bytes(value.bytes.data(), size);
			convert_order(field.type, start, size);
		}
	}
}

status_t MessageFormat::CheckValue(type_code type, const uint8* data, size_t size,
                                   std::shared_ptr<const BMessage>* nested, int32 depth)
{
	size_t exact = exact_ValueSize(type);
	if (exact != 0)
		return size == exact ? B_OK : B_BAD_VALUE;
	switch (type) {
	case B_STRING_TYPE:
		return size > 0 && data[size - 1] == '\0' ? B_OK : B_BAD_VALUE;
	case B_REF_TYPE: {
		entry_ref ref;
		return DecodeRef(data, size, &ref) == B_OK ? B_OK : B_BAD_VALUE;
	}
	case B_MESSAGE_TYPE: {
		auto message = std::make_shared<BMessage>();
		size_t used = 0;
		status_t status = Read(data, size, message.get(), &used, depth + 1);
		if (status != B_OK)
			return status;
		// Read accepts bytes after the message it parsed; inside a value they would be lost
		// unnoticed, so the lengths must match.
		if (used != size)
			return B_BAD_DATA;
		if (nested != nullptr)
			*nested = std::move(message);
		return B_OK;
	}
	default:
		return B_OK;
	}
}

status_t MessageFormat::Read(const uint8* data, size_t size, BMessage* message, size_t* used,
                             int32 depth)
{
	// The outermost message has depth 0, so 32 levels inside it pass and the next is refused,
	// which bounds the recursion between Read and CheckValue.
	if (depth > kMaxDepth)
		return B_BAD_DATA;
	if (size < kHeaderSize)
		return size >= 4 && memcmp(data, kMagic, 4) != 0 ? B_NOT_A_MESSAGE : B_BAD_DATA;
	if (memcmp(data, kMagic, 4) != 0)
		return B_NOT_A_MESSAGE;

	// The six results need no test: this reader holds 28 - 4 = 24 bytes, exactly six numbers of 4.
	Reader header(data + 4, kHeaderSize - 4);
	uint32 version, total, what, current, flags, fieldCount;
	header.U32(&version);
	header.U32(&total);
	header.U32(&what);
	header.U32(&current);
	header.U32(&flags);
	header.U32(&fieldCount);
	if (version != kVersion || (flags & ~kKnownFlags) != 0)
		return B_BAD_DATA;
	if (total < kHeaderSize || total > kMaxSize || total > size)
		return B_BAD_DATA;

	Reader reader(data + kHeaderSize, total - kHeaderSize);
	// Bounds the reserve below by the input itself. A field takes at least 18 bytes, so with 40
	// bytes left a count of 3 is refused.
	if (fieldCount > reader.Left() / kMinFieldSize)
		return B_BAD_DATA;

	std::vector<BMessage::Field> fields;
	fields.reserve(fieldCount);
	// The views point into the input, not into the fields, so they stay valid when a field is
	// moved into the vector.
	std::unordered_set<std::string_view> names;
	for (uint32 i = 0; i < fieldCount; i++) {
		BMessage::Field field;
		uint32 nameLength, valueCount;
		uint8 fixedSize;
		const uint8* name;
		if (!reader.U32(&field.type) || !reader.U32(&nameLength) || nameLength == 0 ||
		    !reader.Bytes(nameLength, &name) || !reader.U8(&fixedSize) || !reader.U32(&valueCount))
			return B_BAD_DATA;
		std::string_view nameView(reinterpret_cast<const char*>(name), nameLength);
		// An address only means something in the process that made it; from a byte stream it
		// would hand a reader a pointer chosen by whoever wrote the bytes.
		if (field.type == B_ANY_TYPE || field.type == B_POINTER_TYPE || fixedSize > 1 ||
		    valueCount == 0 || nameView.find('\0') != std::string_view::npos ||
		    !names.insert(nameView).second)
			return B_BAD_DATA;
		if (valueCount > reader.Left() / 4)
			return B_BAD_DATA;
		field.name.assign(nameView);
		field.fixedSize = fixedSize != 0;
		field.values.reserve(valueCount);

		for (uint32 v = 0; v < valueCount; v++) {
			uint32 length;
			const uint8* bytes;
			if (!reader.U32(&length) || !reader.Bytes(length, &bytes))
				return B_BAD_DATA;
			if (field.fixedSize && v > 0 && length != ValueSize(field.type, field.values[0]))
				return B_BAD_DATA;
			BMessage::Value value;
			if (field.type == B_MESSAGE_TYPE) {
				// A nested B_NOT_A_MESSAGE becomes B_BAD_DATA as well, so the caller sees
				// B_NOT_A_MESSAGE only for the outermost bytes.
				if (CheckValue(field.type, bytes, length, &value.message, depth) != B_OK)
					return B_BAD_DATA;
			} else {
				value.bytes.assign(bytes, bytes + length);
				convert_order(field.type, value.bytes.data(), length);
				if (CheckValue(field.type, value.bytes.data(), length, nullptr, depth) != B_OK)
					return B_BAD_DATA;
			}
			field.values.push_back(std::move(value));
		}
		fields.push_back(std::move(field));
	}
	if (reader.Left() != 0)
		return B_BAD_DATA;

	// The current specifier must name one of the message's specifiers.
	int32 currentSpecifier = int32(current);
	if (currentSpecifier < -1)
		return B_BAD_DATA;
	if (currentSpecifier >= 0) {
		size_t specifiers = 0;
		for (const BMessage::Field& field : fields) {
			if (field.name == "specifiers" && field.type == B_MESSAGE_TYPE)
				specifiers = field.values.size();
		}
		if (size_t(currentSpecifier) >= specifiers)
			return B_BAD_DATA;
	}

	message->what = what;
	message->fFields = std::make_shared<std::vector<BMessage::Field>>(std::move(fields));
	message->fFieldsShared = false;
	message->fCurrentSpecifier = currentSpecifier;
	message->fIsReply = (flags & kFlagReply) != 0;
	*used = total;
	return B_OK;
}

status_t MessageFormat::Read(BDataIO* stream, BMessage* message)
{
	std::vector<uint8> bytes(kHeaderSize);
	size_t got = 0;
	if (stream->ReadExactly(bytes.data(), kHeaderSize, &got) != B_OK)
		return got >= 4 && memcmp(bytes.data(), kMagic, 4) != 0 ? B_NOT_A_MESSAGE : B_BAD_DATA;
	if (memcmp(bytes.data(), kMagic, 4) != 0)
		return B_NOT_A_MESSAGE;
	uint32 version = read_le32(bytes.data() + 4);
	uint32 total = read_le32(bytes.data() + 8);
	if (version != kVersion || total < kHeaderSize || total > kMaxSize)
		return B_BAD_DATA;

	while (bytes.size() < total) {
		// For a total of 150000 the buffer grows from 28 by 65536 twice and then by 18900. The
		// position is kept as an index because resize may move the bytes.
		size_t chunk = std::min(kReadChunk, size_t(total) - bytes.size());
		size_t start = bytes.size();
		bytes.resize(start + chunk);
		if (stream->ReadExactly(bytes.data() + start, chunk) != B_OK)
			return B_BAD_DATA;
	}
	size_t used = 0;
	return Read(bytes.data(), bytes.size(), message, &used);
}

std::vector<uint8> MessageFormat::EncodeRef(const entry_ref& ref)
{
	std::string_view name = ref.name != nullptr ? ref.name : "";
	std::string_view path = ref.directory_path();
	// A name of 5 and a path of 5 bytes make 34: the name starts at 20, the path length at 25 and
	// the path at 29. A null name is stored as length 0, which DecodeRef turns back into null.
	std::vector<uint8> bytes(8 + 8 + 4 + name.size() + 4 + path.size());
	uint8* out = bytes.data();
	write_le64(out, uint64(int64(ref.device)));
	write_le64(out + 8, uint64(ref.directory));
	write_le32(out + 16, uint32(name.size()));
	memcpy(out + 20, name.data(), name.size());
	write_le32(out + 20 + name.size(), uint32(path.size()));
	memcpy(out + 24 + name.size(), path.data(), path.size());
	return bytes;
}

status_t MessageFormat::DecodeRef(const uint8* data, size_t size, entry_ref* ref)
{
	Reader reader(data, size);
	const uint8* numbers;
	uint32 nameLength, pathLength;
	const uint8* name;
	const uint8* path;
	if (!reader.Bytes(16, &numbers) || !reader.U32(&nameLength) ||
	    !reader.Bytes(nameLength, &name) || !reader.U32(&pathLength) ||
	    !reader.Bytes(pathLength, &path) || reader.Left() != 0)
		return B_BAD_DATA;
	std::string nameText(reinterpret_cast<const char*>(name), nameLength);
	std::string pathText(reinterpret_cast<const char*>(path), pathLength);
	// The c_str() calls below would cut the text at an inner zero byte, and the reference would
	// silently name something else.
	if (nameText.find('\0') != std::string::npos || pathText.find('\0') != std::string::npos)
		return B_BAD_DATA;

	entry_ref decoded(dev_t(int64(read_le64(numbers))), ino_t(read_le64(numbers + 8)),
	                  nameLength > 0 ? nameText.c_str() : nullptr);
	decoded.set_directory_path(pathText.c_str());
	*ref = decoded;
	return B_OK;
}
