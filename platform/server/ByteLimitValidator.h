#pragma once

// ByteLimitValidator: keeps a line edit's UTF-8 text within a byte limit, as the kit's text
// views count bytes, not characters. What an edit inserted past the limit (a paste, a typed
// character) is cut off at a character boundary. Owned by the line edit it validates (its Qt
// parent); main thread only.

#include <QValidator>

#include "platform/support/SupportDefs.h"

class ByteLimitValidator : public QValidator {
public:
	// 0 or less: no limit.
	ByteLimitValidator(int32 maxBytes, QObject* parent);

	void SetLimit(int32 maxBytes) { fMax = maxBytes; }
	State validate(QString& input, int& pos) const override;

private:
	int32 fMax;
};
