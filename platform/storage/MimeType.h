#pragma once

// BMimeType: a MIME type string such as "text/plain", and its supertype ("text").

#include "platform/storage/StorageDefs.h"
#include "platform/support/String.h"

class BMimeType {
public:
	BMimeType();
	explicit BMimeType(const char* type);
	virtual ~BMimeType();

	status_t SetTo(const char* type);
	void Unset();
	status_t InitCheck() const;

	// nullptr when not set.
	const char* Type() const;
	bool IsValid() const;
	bool IsSupertypeOnly() const;
	status_t GetSupertype(BMimeType* supertype) const;
	bool operator==(const BMimeType& other) const;
	bool operator==(const char* type) const;

	static bool IsValid(const char* type);

private:
	BString fType;
	status_t fStatus;
};
