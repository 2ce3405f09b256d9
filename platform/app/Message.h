#pragma once

// A message: a 32-bit `what` code and named fields, each with one type code and an ordered list
// of values. Messages are values: copying copies everything, and posting a message to a looper
// queues a copy. A message is not thread-safe; each thread works on its own copy.
//
// The flattened form (see doc/formats.md) is this program's own versioned binary format.
// Unflatten treats its input as untrusted: it validates every length before using it.

#include <memory>
#include <string>
#include <vector>

#include "platform/app/AppDefs.h"
#include "platform/storage/EntryRef.h"
#include "platform/support/DataIO.h"
#include "platform/support/Rect.h"
#include "platform/support/String.h"
#include "platform/support/TypeConstants.h"

class BHandler;
class BMessenger;
class ReplyTarget;

class BMessage {
public:
	uint32 what = 0;

	BMessage();
	explicit BMessage(uint32 what);
	BMessage(const BMessage& other);
	BMessage& operator=(const BMessage& other);
	virtual ~BMessage();

	// Removes every field; the code stays.
	status_t MakeEmpty();
	bool IsEmpty() const;
	int32 CountNames(type_code type = B_ANY_TYPE) const;

	// Type and value count of a field; fails with B_NAME_NOT_FOUND (count 0) when absent.
	status_t GetInfo(const char* name, type_code* type, int32* count = nullptr,
	                 bool* fixedSize = nullptr) const;
	// The index-th field among those of the given type (B_ANY_TYPE for all), in field order.
	status_t GetInfo(type_code type, int32 index, const char** nameFound, type_code* typeFound,
	                 int32* countFound = nullptr) const;

	// Adding appends a value; a field keeps the type of its first value (B_BAD_TYPE otherwise).
	status_t AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
	                 bool isFixedSize = true, int32 numItems = 1);
	status_t AddString(const char* name, const char* string);
	status_t AddString(const char* name, const BString& string);
	status_t AddInt8(const char* name, int8 value);
	status_t AddInt16(const char* name, int16 value);
	status_t AddInt32(const char* name, int32 value);
	status_t AddUInt32(const char* name, uint32 value);
	status_t AddInt64(const char* name, int64 value);
	status_t AddBool(const char* name, bool value);
	status_t AddFloat(const char* name, float value);
	status_t AddDouble(const char* name, double value);
	status_t AddPoint(const char* name, BPoint point);
	status_t AddRect(const char* name, BRect rect);
	status_t AddRef(const char* name, const entry_ref* ref);
	status_t AddMessage(const char* name, const BMessage* message);
	status_t AddMessenger(const char* name, const BMessenger& messenger);
	status_t AddPointer(const char* name, const void* pointer);

	// Finds fail with B_NAME_NOT_FOUND, B_BAD_TYPE or B_BAD_INDEX and leave the output alone.
	// A pointer a find hands out stays valid until this message changes or goes.
	status_t FindData(const char* name, type_code type, int32 index, const void** data,
	                  ssize_t* numBytes) const;
	status_t FindData(const char* name, type_code type, const void** data, ssize_t* numBytes) const
	{
		return FindData(name, type, 0, data, numBytes);
	}
	status_t FindString(const char* name, const char** string) const;
	status_t FindString(const char* name, int32 index, const char** string) const;
	status_t FindString(const char* name, BString* string) const;
	status_t FindString(const char* name, int32 index, BString* string) const;
	status_t FindInt8(const char* name, int32 index, int8* value) const;
	status_t FindInt16(const char* name, int32 index, int16* value) const;
	status_t FindInt32(const char* name, int32* value) const;
	status_t FindInt32(const char* name, int32 index, int32* value) const;
	status_t FindUInt32(const char* name, int32 index, uint32* value) const;
	status_t FindInt64(const char* name, int32 index, int64* value) const;
	status_t FindBool(const char* name, bool* value) const;
	status_t FindBool(const char* name, int32 index, bool* value) const;
	status_t FindFloat(const char* name, int32 index, float* value) const;
	status_t FindDouble(const char* name, int32 index, double* value) const;
	status_t FindPoint(const char* name, BPoint* point) const;
	status_t FindPoint(const char* name, int32 index, BPoint* point) const;
	status_t FindRect(const char* name, BRect* rect) const;
	status_t FindRect(const char* name, int32 index, BRect* rect) const;
	status_t FindRef(const char* name, entry_ref* ref) const;
	status_t FindRef(const char* name, int32 index, entry_ref* ref) const;
	status_t FindMessage(const char* name, BMessage* message) const;
	status_t FindMessage(const char* name, int32 index, BMessage* message) const;
	status_t FindMessenger(const char* name, BMessenger* messenger) const;
	status_t FindMessenger(const char* name, int32 index, BMessenger* messenger) const;

	bool HasData(const char* name, type_code type, int32 index = 0) const;
	bool HasString(const char* name, int32 index = 0) const;
	bool HasInt32(const char* name, int32 index = 0) const;
	bool HasBool(const char* name, int32 index = 0) const;
	bool HasRef(const char* name, int32 index = 0) const;
	bool HasMessage(const char* name, int32 index = 0) const;

	status_t ReplaceData(const char* name, type_code type, int32 index, const void* data,
	                     ssize_t numBytes);
	status_t ReplaceString(const char* name, const char* string);
	status_t ReplaceString(const char* name, int32 index, const char* string);
	status_t ReplaceInt32(const char* name, int32 value);
	status_t ReplaceInt32(const char* name, int32 index, int32 value);
	status_t ReplaceBool(const char* name, bool value);
	status_t ReplaceRef(const char* name, const entry_ref* ref);
	status_t RemoveName(const char* name);
	status_t RemoveData(const char* name, int32 index = 0);

	// Scripting specifiers: a stack; the receiver resolves the last one pushed first.
	status_t AddSpecifier(const char* property);
	status_t AddSpecifier(const char* property, int32 index);
	status_t AddSpecifier(const char* property, const char* name);
	status_t AddSpecifier(const BMessage* specifier);
	bool HasSpecifiers() const;
	// The current specifier: *index is its position in the stack, *specifier a copy of it,
	// *what its kind, *property its property name (valid while this message lives).
	// B_BAD_SCRIPT_SYNTAX when none is left (HasSpecifiers is false) or when the current one is
	// malformed: no "property" string, or no int32 "index" (index kinds), "range" (range
	// kinds), "id" (id kind) or string "name" (name kind).
	status_t GetCurrentSpecifier(int32* index, BMessage* specifier = nullptr, int32* what = nullptr,
	                             const char** property = nullptr) const;
	// Moves to the specifier below the current one.
	status_t PopSpecifier();
	// Puts the specifier stack back to its top, so a receiver can resolve it again.
	status_t SetCurrentSpecifier(int32 index);

	// Replies. A message sent with a reply expected (BMessenger::SendMessage with a reply) can
	// be answered once; a message that is deleted unanswered answers B_NO_REPLY. Only the
	// delivered message itself carries the waiting sender: a copy of it cannot answer for it
	// (DetachCurrentMessage keeps the original to answer later). A message posted with a reply
	// handler (or messenger) sends its reply there instead. Without either: B_BAD_REPLY.
	status_t SendReply(uint32 command, BHandler* replyTo = nullptr);
	status_t SendReply(BMessage* reply, BHandler* replyTo = nullptr,
	                   bigtime_t timeout = B_INFINITE_TIMEOUT);
	bool IsSourceWaiting() const;
	bool WasDelivered() const;
	bool IsReply() const;

	// The flattened form (doc/formats.md); FlattenedSize is exact. Flatten writes at the
	// stream's position; Unflatten reads one message from there and leaves the stream after it.
	// On failure Unflatten leaves this message as it was.
	ssize_t FlattenedSize() const;
	status_t Flatten(char* buffer, ssize_t size) const;
	status_t Flatten(BDataIO* stream, ssize_t* size = nullptr) const;
	status_t Unflatten(const char* buffer, ssize_t size);
	status_t Unflatten(BDataIO* stream);

	// For diagnostics: a readable dump of the code and fields.
	std::string ToString() const;

private:
	friend class BLooper;
	friend class BMessenger;
	friend class MessageDelivery;
	friend class MessageFormat;
	struct Field;
	struct Value;

	const Field* FindField(const char* name) const;
	// Finds a field to change; the fields are first made this message's own.
	Field* FindField(const char* name);
	const std::vector<Field>& Fields() const;
	std::vector<Field>& MutableFields();
	status_t FindValue(const char* name, type_code type, int32 index, const Value** value) const;
	status_t AddValue(const char* name, type_code type, bool isFixedSize, Value&& value);

	// Shared between copies until one of them changes (posting a large report copies nothing).
	// Once shared, a change always works on a clone of its own: a reference count read in one
	// thread says nothing about what another thread's copy last read.
	std::shared_ptr<std::vector<Field>> fFields;
	mutable bool fFieldsShared = false;
	int32 fCurrentSpecifier = -1;
	// Where a reply goes and what the sender waits for; shared with the sender's copy.
	std::shared_ptr<ReplyTarget> fReplyTarget;
	// The messenger a reply to this message is sent to (set by the delivery of a reply handler).
	std::shared_ptr<BMessenger> fReplyTo;
	bool fIsReply = false;
	bool fWasDelivered = false;
	bool fReplied = false;
	// Handler this message was aimed at by its sender (nullptr: the looper's preferred one).
	uint32 fTargetToken = 0;
	bool fHasTargetToken = false;
	// Set only by BLooper::Quit on its own quit message; never flattened, so no message from
	// outside the process can end a looper without QuitRequested.
	bool fLooperQuit = false;
};
