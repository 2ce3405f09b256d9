/*
 * Keeps a message as a command plus named, typed fields, each holding an array of values, and
 * moves it to and from flat bytes. The typed adders and finders are thin layers over AddData,
 * AddValue, FindValue and FindData, where names, types, indices and sizes are checked. Copies
 * share one field vector until one of them changes, so changes go through MutableFields. Scripting
 * specifiers are nested messages in an ordinary field, with fCurrentSpecifier as the cursor into
 * it. A reply goes through fReplyTarget when the message has one, otherwise to the stored
 * messenger.
 */
#include "platform/app/Message.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/app/Handler.h"
#include "platform/app/MessageDelivery.h"
#include "platform/app/MessageFields.h"
#include "platform/app/MessageFormat.h"
#include "platform/app/Messenger.h"

namespace {

// The specifiers sit in an ordinary field, so whatever removes that field or its values has to
// keep fCurrentSpecifier in step; RemoveName and RemoveData do.
const char* const kSpecifiersField = "specifiers";

std::string type_name(type_code type)
{
	// Takes the four bytes from the highest down and shows unprintable ones as dots: 0x41420043
	// gives "AB.C".
	std::string name;
	for (int shift = 24; shift >= 0; shift -= 8) {
		char c = char(type >> shift);
		name += (c >= 32 && c < 127) ? c : '.';
	}
	return name;
}

} // namespace

BMessage::BMessage() = default;

BMessage::BMessage(uint32 command) : what(command)
{
}

BMessage::BMessage(const BMessage& other)
{
	*this = other;
}

BMessage& BMessage::operator=(const BMessage& other)
{
	// Self-assignment has to stop here: going on would drop the message's own reply target and
	// mark its fields as shared.
	if (this == &other)
		return *this;
	what = other.what;
	fFields = other.fFields;
	// Only the pointer was copied, so both messages are marked as sharing, the source too. Without
	// its mark, a later change to the source would write into the copy's fields. With no fields
	// there is nothing to share, and both marks are false.
	fFieldsShared = fFields != nullptr;
	other.fFieldsShared = fFieldsShared;
	fCurrentSpecifier = other.fCurrentSpecifier;
	// A copy cannot answer for the delivered original; see SendReply.
	fReplyTarget.reset();
	fReplyTo = other.fReplyTo;
	fIsReply = other.fIsReply;
	fWasDelivered = other.fWasDelivered;
	fReplied = other.fReplied;
	fTargetToken = other.fTargetToken;
	fHasTargetToken = other.fHasTargetToken;
	fLooperQuit = other.fLooperQuit;
	return *this;
}

BMessage::~BMessage() = default;

status_t BMessage::MakeEmpty()
{
	// Lets go of the fields; a copy that shares them keeps them. The command, the reply state and
	// the target token stay as they were.
	fFields.reset();
	fFieldsShared = false;
	fCurrentSpecifier = -1;
	return B_OK;
}

bool BMessage::IsEmpty() const
{
	return Fields().empty();
}

int32 BMessage::CountNames(type_code type) const
{
	// Counts fields, not values: a name with three values adds one.
	int32 count = 0;
	for (const Field& field : Fields()) {
		if (type == B_ANY_TYPE || field.type == type)
			count++;
	}
	return count;
}

const BMessage::Field* BMessage::FindField(const char* name) const
{
	if (name == nullptr)
		return nullptr;
	for (const Field& field : Fields()) {
		if (field.name == name)
			return &field;
	}
	return nullptr;
}

const std::vector<BMessage::Field>& BMessage::Fields() const
{
	// A message without fields has a null pointer; this empty vector lets readers iterate without
	// a check and without allocating.
	static const std::vector<Field> kNoFields;
	return fFields ? *fFields : kNoFields;
}

// Changes to the fields start here: a null pointer gets a new vector, a shared vector is replaced
// by a copy of its own, and an unshared one is handed out as it is. Field and value pointers taken
// before a call that copies still point into the old vector, so they must be looked up again.
std::vector<BMessage::Field>& BMessage::MutableFields()
{
	if (!fFields)
		fFields = std::make_shared<std::vector<Field>>();
	else if (fFieldsShared)
		fFields = std::make_shared<std::vector<Field>>(*fFields);
	// Only this message's mark is cleared. After B = A, a change to A copies the vector and clears
	// A's mark; B's mark stays, so B's first change copies as well, needed or not.
	fFieldsShared = false;
	return *fFields;
}

BMessage::Field* BMessage::FindField(const char* name)
{
	(void)MutableFields();
	// The fields belong to this message alone by now, even if the search finds nothing, so a write
	// through the result cannot reach a copy. The pointer holds until a field is added or removed.
	return const_cast<Field*>(static_cast<const BMessage*>(this)->FindField(name));
}

status_t BMessage::FindValue(const char* name, type_code type, int32 index,
                             const Value** value) const
{
	// The order of the checks decides the error: null name, unknown field, wrong type, then index.
	// B_ANY_TYPE skips the type check. On success *value points into the field, which may still be
	// shared, so it is for reading only.
	if (name == nullptr)
		return B_BAD_VALUE;
	const Field* field = FindField(name);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	if (type != B_ANY_TYPE && field->type != type)
		return B_BAD_TYPE;
	if (index < 0 || size_t(index) >= field->values.size())
		return B_BAD_INDEX;
	*value = &field->values[size_t(index)];
	return B_OK;
}

status_t BMessage::GetInfo(const char* name, type_code* type, int32* count, bool* fixedSize) const
{
	const Field* field = FindField(name);
	if (field == nullptr) {
		// An unknown name still sets the count to 0, so a caller that wants only the number may
		// ignore the status, as AddSpecifier does.
		if (count != nullptr)
			*count = 0;
		return name == nullptr ? B_BAD_VALUE : B_NAME_NOT_FOUND;
	}
	if (type != nullptr)
		*type = field->type;
	if (count != nullptr)
		*count = int32(field->values.size());
	if (fixedSize != nullptr)
		*fixedSize = field->fixedSize;
	return B_OK;
}

status_t BMessage::GetInfo(type_code type, int32 index, const char** nameFound,
                           type_code* typeFound, int32* countFound) const
{
	if (index < 0)
		return B_BAD_INDEX;
	// Counts only fields of the wanted type. With fields of type int32, string and int32, asking
	// for int32 at index 1 finds the third field; index 2 gives B_BAD_INDEX, and a type that no
	// field has gives B_BAD_TYPE.
	int32 seen = 0;
	for (const Field& field : Fields()) {
		if (type != B_ANY_TYPE && field.type != type)
			continue;
		if (seen++ != index)
			continue;
		// The name points into the message's own storage; copy it before changing the fields.
		if (nameFound != nullptr)
			*nameFound = field.name.c_str();
		if (typeFound != nullptr)
			*typeFound = field.type;
		if (countFound != nullptr)
			*countFound = int32(field.values.size());
		return B_OK;
	}
	return seen == 0 ? B_BAD_TYPE : B_BAD_INDEX;
}

// --- Adding -------------------------------------------------------------------------------

status_t BMessage::AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
                           bool isFixedSize, int32 numItems)
{
	(void)numItems; // a hint for preallocation only
	// B_ANY_TYPE is a wildcard for searches and cannot be stored. Null data passes together with
	// zero bytes; whether an empty value suits the type is left to CheckValue.
	if (name == nullptr || name[0] == '\0' || type == B_ANY_TYPE || numBytes < 0)
		return B_BAD_VALUE;
	if (data == nullptr && numBytes > 0)
		return B_BAD_VALUE;

	Value value;
	const auto* bytes = static_cast<const uint8*>(data);
	// Runs before anything is stored, so a refused value leaves no half-made field behind.
	status_t status = MessageFormat::CheckValue(type, bytes, size_t(numBytes), &value.message, 0);
	if (status != B_OK)
		return status;
	// A nested message is kept parsed; its bytes are made again when asked for.
	if (numBytes > 0 && type != B_MESSAGE_TYPE)
		value.bytes.assign(bytes, bytes + numBytes);
	return AddValue(name, type, isFixedSize, std::move(value));
}

// The first value added under a name fixes the field's type and its fixedSize flag; isFixedSize is
// ignored for later values.
status_t BMessage::AddValue(const char* name, type_code type, bool isFixedSize, Value&& value)
{
	Field* field = FindField(name);
	if (field != nullptr) {
		if (field->type != type)
			return B_BAD_TYPE;
		// Comparing with the first value is enough, since later ones had to match it: after a
		// 4-byte value, one of 8 bytes is refused. Nested messages are exempt, because their bytes
		// may stay empty until FindData makes them.
		if (field->fixedSize && type != B_MESSAGE_TYPE && !field->values.empty() &&
		    field->values.front().bytes.size() != value.bytes.size())
			return B_BAD_VALUE;
		field->values.push_back(std::move(value));
		return B_OK;
	}
	Field added;
	added.name = name;
	added.type = type;
	added.fixedSize = isFixedSize;
	added.values.push_back(std::move(value));
	MutableFields().push_back(std::move(added));
	return B_OK;
}

status_t BMessage::AddString(const char* name, const char* string)
{
	if (string == nullptr)
		return B_BAD_VALUE;
	// The terminating zero is stored too, so that FindString can hand out the bytes as a C string:
	// "abc" takes 4 bytes. Lengths differ, so the field is not fixed-size.
	return AddData(name, B_STRING_TYPE, string, ssize_t(strlen(string) + 1), false);
}

status_t BMessage::AddString(const char* name, const BString& string)
{
	return AddData(name, B_STRING_TYPE, string.String(), string.Length() + 1, false);
}

status_t BMessage::AddInt8(const char* name, int8 value)
{
	return AddData(name, B_INT8_TYPE, &value, sizeof(value));
}

status_t BMessage::AddInt16(const char* name, int16 value)
{
	return AddData(name, B_INT16_TYPE, &value, sizeof(value));
}

status_t BMessage::AddInt32(const char* name, int32 value)
{
	return AddData(name, B_INT32_TYPE, &value, sizeof(value));
}

status_t BMessage::AddUInt32(const char* name, uint32 value)
{
	return AddData(name, B_UINT32_TYPE, &value, sizeof(value));
}

status_t BMessage::AddInt64(const char* name, int64 value)
{
	return AddData(name, B_INT64_TYPE, &value, sizeof(value));
}

status_t BMessage::AddBool(const char* name, bool value)
{
	// Stored as one byte, 0 or 1, whatever size the compiler gives bool; FindBool reads the same
	// single byte.
	uint8 byte = value ? 1 : 0;
	return AddData(name, B_BOOL_TYPE, &byte, sizeof(byte));
}

status_t BMessage::AddFloat(const char* name, float value)
{
	return AddData(name, B_FLOAT_TYPE, &value, sizeof(value));
}

status_t BMessage::AddDouble(const char* name, double value)
{
	return AddData(name, B_DOUBLE_TYPE, &value, sizeof(value));
}

status_t BMessage::AddPoint(const char* name, BPoint point)
{
	// FindPoint reads the two floats back by position, so the order x, y must stay.
	float values[2] = {point.x, point.y};
	return AddData(name, B_POINT_TYPE, values, sizeof(values));
}

status_t BMessage::AddRect(const char* name, BRect rect)
{
	// FindRect passes the four floats to BRect::Set in this order.
	float values[4] = {rect.left, rect.top, rect.right, rect.bottom};
	return AddData(name, B_RECT_TYPE, values, sizeof(values));
}

status_t BMessage::AddRef(const char* name, const entry_ref* ref)
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	std::vector<uint8> bytes = MessageFormat::EncodeRef(*ref);
	return AddData(name, B_REF_TYPE, bytes.data(), ssize_t(bytes.size()), false);
}

status_t BMessage::AddMessage(const char* name, const BMessage* message)
{
	if (message == nullptr)
		return B_BAD_VALUE;
	if (name == nullptr || name[0] == '\0')
		return B_BAD_VALUE;
	Value value;
	// The copy shares the caller's fields until either side changes them, so nesting a large
	// message is cheap and later changes by the caller do not show in it. The value's bytes stay
	// empty until FindData is asked for them.
	value.message = std::make_shared<const BMessage>(*message);
	return AddValue(name, B_MESSAGE_TYPE, false, std::move(value));
}

status_t BMessage::AddMessenger(const char* name, const BMessenger& messenger)
{
	// The team fills the first four bytes and the handler token the last four, both in this
	// machine's byte order.
	uint8 bytes[8];
	int32 team = messenger.Team();
	uint32 token = messenger.fHandlerToken;
	memcpy(bytes, &team, 4);
	memcpy(bytes + 4, &token, 4);
	status_t status = AddData(name, B_MESSENGER_TYPE, bytes, sizeof(bytes));
	if (status != B_OK)
		return status;
	// AddData appends at the end, so back() is the value just added. The messenger kept beside the
	// bytes lets FindMessenger return the full target instead of only a team.
	FindField(name)->values.back().messenger = std::make_shared<const BMessenger>(messenger);
	return B_OK;
}

status_t BMessage::AddPointer(const char* name, const void* pointer)
{
	// The address itself is the value, hence &pointer: nothing it points at is copied, and its
	// lifetime remains the caller's concern.
	return AddData(name, B_POINTER_TYPE, &pointer, sizeof(pointer));
}

// --- Finding ------------------------------------------------------------------------------

status_t BMessage::FindData(const char* name, type_code type, int32 index, const void** data,
                            ssize_t* numBytes) const
{
	const Value* value;
	status_t status = FindValue(name, type, index, &value);
	if (status != B_OK)
		return status;
	// True for a nested message whose bytes nobody has asked for yet; later calls find them filled
	// and skip this step.
	if (value->message != nullptr && value->bytes.empty()) {
		// Made on demand and kept with the value, so the pointer stays valid like any other;
		// copies share their fields, so the fields become this message's own first.
		(void)const_cast<BMessage*>(this)->MutableFields();
		(void)FindValue(name, type, index, &value);
		size_t size = MessageFormat::FlattenedSize(*value->message);
		// Checked before the resize, so a message that is too large leaves the bytes empty and the
		// next call reports the error again.
		status = MessageFormat::CheckSize(size);
		if (status != B_OK)
			return status;
		// The value was looked up again after the fields became this message's own, so filling it
		// through the cast does not touch a copy's value.
		auto& bytes = const_cast<std::vector<uint8>&>(value->bytes);
		bytes.resize(size);
		MessageFormat::Write(*value->message, bytes.data());
	}
	if (data != nullptr)
		*data = value->bytes.data();
	if (numBytes != nullptr)
		*numBytes = ssize_t(value->bytes.size());
	return B_OK;
}

namespace {

// Copies a fixed-size value out of a message field.
template <typename T>
status_t find_fixed(const BMessage& message, const char* name, type_code type, int32 index, T* out)
{
	if (out == nullptr)
		return B_BAD_VALUE;
	const void* data;
	ssize_t size;
	status_t status = message.FindData(name, type, index, &data, &size);
	if (status != B_OK)
		return status;
	// The stored size must match exactly; otherwise out stays untouched.
	if (size_t(size) != sizeof(T))
		return B_BAD_DATA;
	memcpy(out, data, sizeof(T));
	return B_OK;
}

} // namespace

status_t BMessage::FindString(const char* name, const char** string) const
{
	return FindString(name, 0, string);
}

status_t BMessage::FindString(const char* name, int32 index, const char** string) const
{
	const Value* value;
	status_t status = FindValue(name, B_STRING_TYPE, index, &value);
	if (status != B_OK)
		return status;
	// The bytes belong to the message: the caller must not free them, nor use them after the field
	// changes. A null string turns the call into a check for presence.
	if (string != nullptr)
		*string = reinterpret_cast<const char*>(value->bytes.data());
	return B_OK;
}

status_t BMessage::FindString(const char* name, BString* string) const
{
	return FindString(name, 0, string);
}

status_t BMessage::FindString(const char* name, int32 index, BString* string) const
{
	const Value* value;
	status_t status = FindValue(name, B_STRING_TYPE, index, &value);
	if (status != B_OK)
		return status;
	if (string != nullptr)
		string->SetTo(reinterpret_cast<const char*>(value->bytes.data()));
	return B_OK;
}

status_t BMessage::FindInt8(const char* name, int32 index, int8* value) const
{
	return find_fixed(*this, name, B_INT8_TYPE, index, value);
}

status_t BMessage::FindInt16(const char* name, int32 index, int16* value) const
{
	return find_fixed(*this, name, B_INT16_TYPE, index, value);
}

status_t BMessage::FindInt32(const char* name, int32* value) const
{
	return FindInt32(name, 0, value);
}

status_t BMessage::FindInt32(const char* name, int32 index, int32* value) const
{
	return find_fixed(*this, name, B_INT32_TYPE, index, value);
}

status_t BMessage::FindUInt32(const char* name, int32 index, uint32* value) const
{
	return find_fixed(*this, name, B_UINT32_TYPE, index, value);
}

status_t BMessage::FindInt64(const char* name, int32 index, int64* value) const
{
	return find_fixed(*this, name, B_INT64_TYPE, index, value);
}

status_t BMessage::FindBool(const char* name, bool* value) const
{
	return FindBool(name, 0, value);
}

status_t BMessage::FindBool(const char* name, int32 index, bool* value) const
{
	if (value == nullptr)
		return B_BAD_VALUE;
	// Read as a byte, because a pattern other than 0 or 1 copied into a bool would be undefined
	// behaviour. A nonzero byte counts as true, so 2 does as well.
	uint8 byte;
	status_t status = find_fixed(*this, name, B_BOOL_TYPE, index, &byte);
	if (status == B_OK)
		*value = byte != 0;
	return status;
}

status_t BMessage::FindFloat(const char* name, int32 index, float* value) const
{
	return find_fixed(*this, name, B_FLOAT_TYPE, index, value);
}

status_t BMessage::FindDouble(const char* name, int32 index, double* value) const
{
	return find_fixed(*this, name, B_DOUBLE_TYPE, index, value);
}

status_t BMessage::FindPoint(const char* name, BPoint* point) const
{
	return FindPoint(name, 0, point);
}

status_t BMessage::FindPoint(const char* name, int32 index, BPoint* point) const
{
	if (point == nullptr)
		return B_BAD_VALUE;
	float values[2];
	// Passing the address of the whole array makes T float[2], so the size check covers both
	// numbers, 8 bytes together.
	status_t status = find_fixed(*this, name, B_POINT_TYPE, index, &values);
	if (status == B_OK)
		point->Set(values[0], values[1]);
	return status;
}

status_t BMessage::FindRect(const char* name, BRect* rect) const
{
	return FindRect(name, 0, rect);
}

status_t BMessage::FindRect(const char* name, int32 index, BRect* rect) const
{
	if (rect == nullptr)
		return B_BAD_VALUE;
	float values[4];
	status_t status = find_fixed(*this, name, B_RECT_TYPE, index, &values);
	if (status == B_OK)
		rect->Set(values[0], values[1], values[2], values[3]);
	return status;
}

status_t BMessage::FindRef(const char* name, entry_ref* ref) const
{
	return FindRef(name, 0, ref);
}

status_t BMessage::FindRef(const char* name, int32 index, entry_ref* ref) const
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	const Value* value;
	status_t status = FindValue(name, B_REF_TYPE, index, &value);
	if (status != B_OK)
		return status;
	return MessageFormat::DecodeRef(value->bytes.data(), value->bytes.size(), ref);
}

status_t BMessage::FindMessage(const char* name, BMessage* message) const
{
	return FindMessage(name, 0, message);
}

status_t BMessage::FindMessage(const char* name, int32 index, BMessage* message) const
{
	if (message == nullptr)
		return B_BAD_VALUE;
	const Value* value;
	status_t status = FindValue(name, B_MESSAGE_TYPE, index, &value);
	if (status != B_OK)
		return status;
	// Only a parsed message can be returned. The assignment that follows shares its fields, so the
	// caller may change the result without changing the value stored here.
	if (value->message == nullptr)
		return B_BAD_DATA;
	*message = *value->message;
	return B_OK;
}

status_t BMessage::FindMessenger(const char* name, BMessenger* messenger) const
{
	return FindMessenger(name, 0, messenger);
}

status_t BMessage::FindMessenger(const char* name, int32 index, BMessenger* messenger) const
{
	if (messenger == nullptr)
		return B_BAD_VALUE;
	const Value* value;
	status_t status = FindValue(name, B_MESSENGER_TYPE, index, &value);
	if (status != B_OK)
		return status;
	// Present when the value came through AddMessenger, and then returned with its full target.
	if (value->messenger != nullptr) {
		*messenger = *value->messenger;
		return B_OK;
	}
	// Read back from a flattened form: it names a team, not a reachable target.
	BMessenger named;
	// Only the team at the front is read; the token behind it is ignored.
	memcpy(&named.fTeam, value->bytes.data(), sizeof(named.fTeam));
	*messenger = named;
	return B_OK;
}

bool BMessage::HasData(const char* name, type_code type, int32 index) const
{
	const Value* value;
	// Asks FindValue instead of FindData, so checking for a nested message does not flatten it.
	return FindValue(name, type, index, &value) == B_OK;
}

bool BMessage::HasString(const char* name, int32 index) const
{
	return HasData(name, B_STRING_TYPE, index);
}

bool BMessage::HasInt32(const char* name, int32 index) const
{
	return HasData(name, B_INT32_TYPE, index);
}

bool BMessage::HasBool(const char* name, int32 index) const
{
	return HasData(name, B_BOOL_TYPE, index);
}

bool BMessage::HasRef(const char* name, int32 index) const
{
	return HasData(name, B_REF_TYPE, index);
}

bool BMessage::HasMessage(const char* name, int32 index) const
{
	return HasData(name, B_MESSAGE_TYPE, index);
}

// --- Replacing and removing -----------------------------------------------------------------

status_t BMessage::ReplaceData(const char* name, type_code type, int32 index, const void* data,
                               ssize_t numBytes)
{
	if (numBytes < 0 || (data == nullptr && numBytes > 0) || type == B_ANY_TYPE)
		return B_BAD_VALUE;
	// The fields become this message's own before any value is looked at: a copy may share
	// them, and the value found must be the one that is changed.
	if (name != nullptr && FindField(name) == nullptr)
		return B_NAME_NOT_FOUND;
	const Value* found;
	status_t status = FindValue(name, type, index, &found);
	if (status != B_OK)
		return status;
	// The fields were made this message's own above, so this call copies nothing and found still
	// points into the same vector.
	Field* field = FindField(name);
	// Compares with the value being replaced, so the rule holds for a field with a single value
	// too: a fixed 4-byte value cannot give way to one of 8 bytes.
	if (field->fixedSize && type != B_MESSAGE_TYPE && found->bytes.size() != size_t(numBytes))
		return B_BAD_VALUE;

	Value value;
	const auto* bytes = static_cast<const uint8*>(data);
	status = MessageFormat::CheckValue(type, bytes, size_t(numBytes), &value.message, 0);
	if (status != B_OK)
		return status;
	if (numBytes > 0 && type != B_MESSAGE_TYPE)
		value.bytes.assign(bytes, bytes + numBytes);
	// FindValue has shown the index to be in range, and CheckValue has passed; a refused value
	// would have left the old one in place. Flattened bytes or a messenger kept with the old value
	// go with it.
	field->values[size_t(index)] = std::move(value);
	return B_OK;
}

status_t BMessage::ReplaceString(const char* name, const char* string)
{
	return ReplaceString(name, 0, string);
}

status_t BMessage::ReplaceString(const char* name, int32 index, const char* string)
{
	if (string == nullptr)
		return B_BAD_VALUE;
	return ReplaceData(name, B_STRING_TYPE, index, string, ssize_t(strlen(string) + 1));
}

status_t BMessage::ReplaceInt32(const char* name, int32 value)
{
	return ReplaceInt32(name, 0, value);
}

status_t BMessage::ReplaceInt32(const char* name, int32 index, int32 value)
{
	return ReplaceData(name, B_INT32_TYPE, index, &value, sizeof(value));
}

status_t BMessage::ReplaceBool(const char* name, bool value)
{
	uint8 byte = value ? 1 : 0;
	return ReplaceData(name, B_BOOL_TYPE, 0, &byte, sizeof(byte));
}

status_t BMessage::ReplaceRef(const char* name, const entry_ref* ref)
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	std::vector<uint8> bytes = MessageFormat::EncodeRef(*ref);
	// Replaces the first ref only; others under the name stay. The new encoding may differ in
	// length, which works because AddRef declares the field as not fixed-size.
	return ReplaceData(name, B_REF_TYPE, 0, bytes.data(), ssize_t(bytes.size()));
}

status_t BMessage::RemoveName(const char* name)
{
	if (name == nullptr)
		return B_BAD_VALUE;
	if (FindField(name) == nullptr)
		return B_NAME_NOT_FOUND;
	std::vector<Field>& fields = MutableFields();
	for (auto it = fields.begin(); it != fields.end(); ++it) {
		if (it->name != name)
			continue;
		// Erasing invalidates the iterator, so the loop must end in this pass. The other fields
		// keep their order.
		fields.erase(it);
		// Without this, the cursor would outlive its field and HasSpecifiers would still answer
		// true.
		if (strcmp(name, kSpecifiersField) == 0)
			fCurrentSpecifier = -1;
		return B_OK;
	}
	return B_NAME_NOT_FOUND;
}

status_t BMessage::RemoveData(const char* name, int32 index)
{
	Field* field = FindField(name);
	if (field == nullptr)
		return name == nullptr ? B_BAD_VALUE : B_NAME_NOT_FOUND;
	if (index < 0 || size_t(index) >= field->values.size())
		return B_BAD_INDEX;
	// Later values move down by one: after index 0 of three is removed, the old index 1 is the new
	// 0.
	field->values.erase(field->values.begin() + index);
	// Noted before RemoveName can destroy the field.
	bool isSpecifiers = field->name == kSpecifiersField;
	int32 remaining = int32(field->values.size());
	if (remaining == 0)
		(void)RemoveName(name); // an empty field does not exist
	// Keeps the cursor inside the field: with three specifiers and the cursor at 2, removing one
	// leaves two and moves it to 1. If the whole field went, RemoveName has already set it to -1.
	if (isSpecifiers && fCurrentSpecifier >= remaining)
		fCurrentSpecifier = remaining - 1;
	return B_OK;
}

// --- Specifiers -----------------------------------------------------------------------------

status_t BMessage::AddSpecifier(const char* property)
{
	if (property == nullptr)
		return B_BAD_VALUE;
	// A direct specifier carries the property alone; the next two overloads add the index or name
	// that is_well_formed_specifier requires for their kinds.
	BMessage specifier(B_DIRECT_SPECIFIER);
	specifier.AddString("property", property);
	return AddSpecifier(&specifier);
}

status_t BMessage::AddSpecifier(const char* property, int32 index)
{
	if (property == nullptr)
		return B_BAD_VALUE;
	BMessage specifier(B_INDEX_SPECIFIER);
	specifier.AddString("property", property);
	specifier.AddInt32("index", index);
	return AddSpecifier(&specifier);
}

status_t BMessage::AddSpecifier(const char* property, const char* name)
{
	if (property == nullptr || name == nullptr)
		return B_BAD_VALUE;
	BMessage specifier(B_NAME_SPECIFIER);
	specifier.AddString("property", property);
	specifier.AddString("name", name);
	return AddSpecifier(&specifier);
}

status_t BMessage::AddSpecifier(const BMessage* specifier)
{
	if (specifier == nullptr)
		return B_BAD_VALUE;
	status_t status = AddMessage(kSpecifiersField, specifier);
	if (status != B_OK)
		return status;
	int32 count = 0;
	GetInfo(kSpecifiersField, nullptr, &count);
	// The newest specifier becomes the current one. Adding a third sets the cursor to 2, and
	// PopSpecifier then walks it back through 1 and 0 to -1.
	fCurrentSpecifier = count - 1;
	return B_OK;
}

bool BMessage::HasSpecifiers() const
{
	// Asks the cursor, not the field: once all specifiers are popped this is false although the
	// field still holds them. BLooper::ResolveTarget ends its loop on that.
	return fCurrentSpecifier >= 0;
}

namespace {

bool has_field(const BMessage& message, const char* name, type_code type)
{
	type_code found = 0;
	int32 count = 0;
	// A field of another type counts as missing, since a typed lookup would not find it.
	return message.GetInfo(name, &found, &count) == B_OK && found == type && count > 0;
}

// A specifier names its property and carries what its kind needs; one that comes from another
// program may lack either, and is then no specifier at all.
bool is_well_formed_specifier(const BMessage& specifier)
{
	if (!has_field(specifier, "property", B_STRING_TYPE))
		return false;
	switch (specifier.what) {
	case B_INDEX_SPECIFIER:
	case B_REVERSE_INDEX_SPECIFIER:
		return has_field(specifier, "index", B_INT32_TYPE);
	case B_RANGE_SPECIFIER:
	case B_REVERSE_RANGE_SPECIFIER:
		return has_field(specifier, "index", B_INT32_TYPE) &&
		       has_field(specifier, "range", B_INT32_TYPE);
	case B_NAME_SPECIFIER:
		return has_field(specifier, "name", B_STRING_TYPE);
	case B_ID_SPECIFIER:
		return has_field(specifier, "id", B_INT32_TYPE);
	// Direct specifiers and kinds not listed above need only the property, so a handler has to
	// check for itself what else such a kind carries.
	default:
		return true;
	}
}

} // namespace

status_t BMessage::GetCurrentSpecifier(int32* index, BMessage* specifier, int32* what,
                                       const char** property) const
{
	// Having no current specifier and having a malformed one give the same error, and neither
	// writes any output.
	if (fCurrentSpecifier < 0)
		return B_BAD_SCRIPT_SYNTAX;
	const Value* value;
	if (FindValue(kSpecifiersField, B_MESSAGE_TYPE, fCurrentSpecifier, &value) != B_OK ||
	    value->message == nullptr || !is_well_formed_specifier(*value->message))
		return B_BAD_SCRIPT_SYNTAX;
	if (index != nullptr)
		*index = fCurrentSpecifier;
	if (specifier != nullptr)
		*specifier = *value->message;
	if (what != nullptr)
		*what = int32(value->message->what);
	if (property != nullptr) {
		// Points into the stored specifier, which lives as long as this message's field.
		*property = "";
		(void)value->message->FindString("property", property); // present: checked above
	}
	return B_OK;
}

status_t BMessage::PopSpecifier()
{
	if (fCurrentSpecifier < 0)
		return B_BAD_VALUE;
	// Moves only the cursor; the specifier stays in the field, and SetCurrentSpecifier can return
	// to it. From 0 this reaches -1, which means none is current.
	fCurrentSpecifier--;
	return B_OK;
}

status_t BMessage::SetCurrentSpecifier(int32 index)
{
	int32 count = 0;
	GetInfo(kSpecifiersField, nullptr, &count);
	if (index < 0 || index >= count)
		return B_BAD_INDEX;
	fCurrentSpecifier = index;
	return B_OK;
}

// --- Replies --------------------------------------------------------------------------------

status_t BMessage::SendReply(uint32 command, BHandler* replyTo)
{
	BMessage reply(command);
	return SendReply(&reply, replyTo);
}

status_t BMessage::SendReply(BMessage* reply, BHandler* replyTo, bigtime_t timeout)
{
	if (reply == nullptr)
		return B_BAD_VALUE;
	// The reply mark and the return address are set on a copy, so the caller's message stays as it
	// is.
	BMessage answer(*reply);
	answer.fIsReply = true;
	// A reply built from a received message may carry that message's return address; without the
	// reset, an answer to this reply could go there.
	answer.fReplyTo.reset();
	if (replyTo != nullptr)
		answer.fReplyTo = std::make_shared<BMessenger>(replyTo);

	if (fReplyTarget != nullptr) {
		status_t status = fReplyTarget->SendReply(answer, timeout);
		// A failed attempt leaves fReplied as it was, so the caller may try again.
		if (status == B_OK)
			fReplied = true;
		return status;
	}
	// Copies take this way, since they have no reply target. The check for an earlier answer is
	// made only here, and because fReplied is copied too, a copy of an answered message cannot
	// answer again.
	if (fReplyTo != nullptr && fReplyTo->IsValid()) {
		if (fReplied)
			return B_DUPLICATE_REPLY;
		status_t status = fReplyTo->SendMessage(&answer, replyTo, timeout);
		if (status == B_OK)
			fReplied = true;
		return status;
	}
	// Reached when there is neither a reply target nor a valid messenger to answer to.
	return B_BAD_REPLY;
}

bool BMessage::IsSourceWaiting() const
{
	// False for a copy, which has no reply target, and after a successful SendReply.
	return fReplyTarget != nullptr && fReplyTarget->IsSourceWaiting() && !fReplied;
}

bool BMessage::WasDelivered() const
{
	return fWasDelivered;
}

bool BMessage::IsReply() const
{
	return fIsReply;
}

// --- Flattening -----------------------------------------------------------------------------

ssize_t BMessage::FlattenedSize() const
{
	size_t size = MessageFormat::FlattenedSize(*this);
	status_t status = MessageFormat::CheckSize(size);
	// One result carries either the byte count or an error code, so test it before using it as a
	// length.
	return status != B_OK ? status : ssize_t(size);
}

status_t BMessage::Flatten(char* buffer, ssize_t size) const
{
	if (buffer == nullptr || size < 0)
		return B_BAD_VALUE;
	size_t needed = MessageFormat::FlattenedSize(*this);
	status_t status = MessageFormat::CheckSize(needed);
	if (status != B_OK)
		return status;
	// Refused before the first byte is written, so a buffer that is too small stays untouched.
	if (size_t(size) < needed)
		return B_BUFFER_OVERFLOW;
	MessageFormat::Write(*this, reinterpret_cast<uint8*>(buffer));
	return B_OK;
}

status_t BMessage::Flatten(BDataIO* stream, ssize_t* size) const
{
	if (size != nullptr)
		*size = 0;
	if (stream == nullptr)
		return B_BAD_VALUE;
	size_t needed = MessageFormat::FlattenedSize(*this);
	status_t status = MessageFormat::CheckSize(needed);
	if (status != B_OK)
		return status;
	// The whole message is built in memory first, so a size error is found before the stream
	// receives anything.
	std::vector<uint8> bytes(needed);
	MessageFormat::Write(*this, bytes.data());
	size_t written = 0;
	status = stream->WriteExactly(bytes.data(), bytes.size(), &written);
	// Set after a failed write as well, to tell how much reached the stream.
	if (size != nullptr)
		*size = ssize_t(written);
	return status;
}

status_t BMessage::Unflatten(const char* buffer, ssize_t size)
{
	if (buffer == nullptr || size < 0)
		return B_BAD_VALUE;
	size_t used;
	return MessageFormat::Read(reinterpret_cast<const uint8*>(buffer), size_t(size), this, &used);
}

status_t BMessage::Unflatten(BDataIO* stream)
{
	if (stream == nullptr)
		return B_BAD_VALUE;
	return MessageFormat::Read(stream, this);
}

// --- Diagnostics ----------------------------------------------------------------------------

std::string BMessage::ToString() const
{
	std::string text = "BMessage('" + type_name(what) + "') {\n";
	for (const Field& field : Fields()) {
		for (size_t i = 0; i < field.values.size(); i++) {
			const Value& value = field.values[i];
			// Holds only the label in front of the value; snprintf cuts a long field name to fit,
			// while the value is appended to text separately.
			char line[128];
			snprintf(line, sizeof(line), "  %s[%zu] '%s' ", field.name.c_str(), i,
			         type_name(field.type).c_str());
			text += line;
			// The size tests below send a number or bool of unexpected length to the last branch,
			// which prints its byte count instead of reading past its end.
			const uint8* bytes = value.bytes.data();
			size_t size = value.bytes.size();
			if (field.type == B_STRING_TYPE) {
				text += "\"" + std::string(reinterpret_cast<const char*>(bytes)) + "\"";
			} else if (field.type == B_INT32_TYPE && size == 4) {
				int32 number;
				memcpy(&number, bytes, 4);
				text += std::to_string(number);
			} else if (field.type == B_INT64_TYPE && size == 8) {
				int64 number;
				memcpy(&number, bytes, 8);
				text += std::to_string(number);
			} else if (field.type == B_BOOL_TYPE && size == 1) {
				text += bytes[0] != 0 ? "true" : "false";
			} else if (field.type == B_REF_TYPE) {
				entry_ref ref;
				// A ref that cannot be decoded leaves nothing after its label.
				if (MessageFormat::DecodeRef(bytes, size, &ref) == B_OK) {
					text += std::string(ref.directory_path()) + "/" +
					        (ref.name != nullptr ? ref.name : "");
				}
			} else if (field.type == B_MESSAGE_TYPE && value.message != nullptr) {
				// Prints nested messages by recursion, without deeper indentation.
				text += value.message->ToString();
			} else {
				text += std::to_string(size) + " bytes";
			}
			text += "\n";
		}
	}
	text += "}";
	return text;
}
