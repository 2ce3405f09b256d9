#pragma once

// BNodeInfo: the MIME type recorded with a node: its "user.mime_type" extended attribute (a
// plain string, the freedesktop convention) when present, else the type found in its content.

#include "platform/storage/Node.h"

class BNodeInfo {
public:
	BNodeInfo();
	explicit BNodeInfo(BNode* node);
	virtual ~BNodeInfo();

	status_t SetTo(BNode* node);
	status_t InitCheck() const;

	// Writes at most B_MIME_TYPE_LENGTH bytes with the terminator; fails when none is known.
	status_t GetType(char* type) const;
	status_t SetType(const char* type);

private:
	BNode* fNode = nullptr;
};
