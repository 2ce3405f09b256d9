/*
 * Finds and records the MIME type of a BNode that the caller owns. GetType tries three sources in
 * order: the recorded attribute, the kind of node, and the content read through MimeSniffer.
 * SetType writes the attribute that GetType looks at first, using the node's raw attribute methods
 * so that no type code is put before the text.
 */
#include "platform/storage/NodeInfo.h"

#include <cstring>

#include "platform/storage/MimeSniffer.h"
#include "platform/storage/MimeType.h"

namespace {

// The freedesktop name of the recorded type, without the "user." prefix.
const char kMimeTypeAttr[] = "mime_type";

const char* type_of_special_node(mode_t mode)
{
	if (S_ISDIR(mode))
		return "inode/directory";
	if (S_ISLNK(mode))
		return "inode/symlink";
	if (S_ISFIFO(mode))
		return "inode/fifo";
	if (S_ISSOCK(mode))
		return "inode/socket";
	if (S_ISCHR(mode))
		return "inode/chardevice";
	if (S_ISBLK(mode))
		return "inode/blockdevice";
	return nullptr;
}

// The output buffer must hold B_MIME_TYPE_LENGTH bytes; the size test leaves one for the
// terminator.
status_t copy_type(const std::string& type, char* out)
{
	if (type.empty() || type.size() >= size_t(B_MIME_TYPE_LENGTH))
		return B_BAD_DATA;
	memcpy(out, type.c_str(), type.size() + 1);
	return B_OK;
}

} // namespace

BNodeInfo::BNodeInfo() = default;

BNodeInfo::BNodeInfo(BNode* node)
{
	(void)SetTo(node); // the outcome is InitCheck's
}

BNodeInfo::~BNodeInfo() = default;

status_t BNodeInfo::SetTo(BNode* node)
{
	fNode = nullptr;
	if (node == nullptr || node->InitCheck() != B_OK)
		return B_BAD_VALUE;
	// Only the pointer is kept, so the node must outlive this object. InitCheck asks the node each
	// time and so notices a later Unset.
	fNode = node;
	return B_OK;
}

status_t BNodeInfo::InitCheck() const
{
	if (fNode == nullptr)
		return B_NO_INIT;
	return fNode->InitCheck();
}

status_t BNodeInfo::GetType(char* type) const
{
	if (type == nullptr)
		return B_BAD_VALUE;
	type[0] = '\0';
	status_t status = InitCheck();
	if (status != B_OK)
		return status;

	std::string recorded;
	// A missing, unreadable or malformed record is not an error; the search goes on with the node
	// itself.
	if (fNode->GetRawAttr(kMimeTypeAttr, &recorded) == B_OK) {
		// Some tools store the terminator as well.
		recorded = recorded.c_str();
		if (BMimeType::IsValid(recorded.c_str()))
			return copy_type(recorded, type);
	}

	struct stat st;
	status = fNode->GetStat(&st);
	if (status != B_OK)
		return status;
	// Comes before the fPathOnly test because devices, FIFOs and sockets are opened by name only,
	// yet their type is known without reading.
	if (const char* special = type_of_special_node(st.st_mode))
		return copy_type(special, type);
	if (fNode->fPathOnly)
		return B_PERMISSION_DENIED; // its content cannot be read

	std::string found;
	status = MimeSniffer::QuickType(fNode->Descriptor(), &found);
	if (status != B_OK)
		return status;
	return copy_type(found, type);
}

status_t BNodeInfo::SetType(const char* type)
{
	status_t status = InitCheck();
	if (status != B_OK)
		return status;
	// Null removes the record, after which GetType goes by the node and its content again.
	if (type == nullptr)
		return fNode->RemoveRawAttr(kMimeTypeAttr);
	if (!BMimeType::IsValid(type))
		return B_BAD_VALUE;
	return fNode->SetRawAttr(kMimeTypeAttr, type);
}
