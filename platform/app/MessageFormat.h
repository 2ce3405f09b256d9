#pragma once

// The flattened form of a message (doc/formats.md, "Flattened message"): the encoders and the
// validating decoder behind BMessage's Flatten and Unflatten. Stateless; any thread.

#include <vector>

#include "platform/app/Message.h"

class MessageFormat {
public:
	// The first bytes of every flattened message, and the version this program writes.
	static constexpr uint8 kMagic[4] = {'R', 'X', 'M', 'F'};
	static constexpr uint32 kVersion = 1;
	static constexpr size_t kHeaderSize = 28;
	// How deep messages may nest inside one another in an input.
	static constexpr int32 kMaxDepth = 32;
	// The largest flattened message accepted, and so the largest one written: every length in
	// the form is 32 bits, and a reader refuses a total above this.
	static constexpr uint32 kMaxSize = 0x7fffffff;

	static size_t FlattenedSize(const BMessage& message);
	// B_OK when a message of this flattened size fits the form, else B_BUFFER_OVERFLOW.
	static status_t CheckSize(size_t size);
	// Writes FlattenedSize bytes; the caller has checked the size first.
	static void Write(const BMessage& message, uint8* out);
	// Parses exactly one message from the front of data; *used gets its size. The message is
	// only changed on success.
	static status_t Read(const uint8* data, size_t size, BMessage* message, size_t* used,
	                     int32 depth = 0);
	// Reads one message from a stream in bounded chunks, then parses it.
	static status_t Read(BDataIO* stream, BMessage* message);

	// Checks a value's bytes for its type, as added or as read (host order). For
	// B_MESSAGE_TYPE *nested gets the parsed message.
	static status_t CheckValue(type_code type, const uint8* data, size_t size,
	                           std::shared_ptr<const BMessage>* nested, int32 depth);

	// The stored form of an entry_ref, and back.
	static std::vector<uint8> EncodeRef(const entry_ref& ref);
	static status_t DecodeRef(const uint8* data, size_t size, entry_ref* ref);

private:
	static size_t ValueSize(type_code type, const BMessage::Value& value);
};

// Test seam: lowers the largest flattened size that CheckSize accepts, so that the limit can be
// tried without messages of gigabytes; 0 restores the form's own limit.
void set_flatten_limit_for_testing(size_t limit);
