#include "platform/server/ByteLimitValidator.h"

#include <algorithm>

namespace {

// Moves *at back over one character (a surrogate pair counts as one); its UTF-8 length.
qsizetype take_character_before(const QString& text, int* at)
{
	int step =
	    *at >= 2 && text[*at - 1].isLowSurrogate() && text[*at - 2].isHighSurrogate() ? 2 : 1;
	*at -= step;
	return text.mid(*at, step).toUtf8().size();
}

} // namespace

ByteLimitValidator::ByteLimitValidator(int32 maxBytes, QObject* parent)
    : QValidator(parent), fMax(maxBytes)
{
}

QValidator::State ByteLimitValidator::validate(QString& input, int& pos) const
{
	if (fMax <= 0)
		return Acceptable;
	qsizetype excess = input.toUtf8().size() - fMax;
	if (excess <= 0)
		return Acceptable;
	// The insertion ends at the cursor, so the cut takes characters from before it.
	int end = std::clamp(pos, 0, int(input.size()));
	int start = end;
	while (excess > 0 && start > 0)
		excess -= take_character_before(input, &start);
	input.remove(start, end - start);
	pos = start;
	// Nothing before the cursor was left to cut (a limit set under a longer text): the end goes.
	int tail = int(input.size());
	while (excess > 0 && tail > 0)
		excess -= take_character_before(input, &tail);
	input.truncate(tail);
	pos = std::min(pos, tail);
	return Acceptable;
}
