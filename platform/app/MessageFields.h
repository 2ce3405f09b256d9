#pragma once

// The stored form of a message's fields, shared by the message and its flattened format.
// Private to platform/app.

#include <memory>
#include <string>
#include <vector>

#include "platform/app/Message.h"

class BMessenger;

struct BMessage::Value {
	// The value's bytes in host order; for a nested message its flattened form.
	std::vector<uint8> bytes;
	// A nested message, kept whole so that finding it needs no parsing (never changed once
	// stored, so copies of the field may share it).
	std::shared_ptr<const BMessage> message;
	// A messenger added in this process; its flattened bytes only name the team and handler.
	std::shared_ptr<const BMessenger> messenger;
};

struct BMessage::Field {
	std::string name;
	type_code type = 0;
	bool fixedSize = true;
	std::vector<Value> values;
};
