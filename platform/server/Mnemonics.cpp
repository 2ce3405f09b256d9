/*
 * Keys are handed out greedily in label order: each label's pick is added to a set of lowercase
 * characters that later labels must avoid. Mark then writes the picked index into the label.
 */
#include "platform/server/Mnemonics.h"

#include <set>

namespace {

// Only plain ASCII letters and digits: every keyboard layout types them with Alt.
bool usable(QChar c)
{
	const char16_t code = c.unicode();
	return (code >= u'a' && code <= u'z') || (code >= u'A' && code <= u'Z') ||
	       (code >= u'0' && code <= u'9');
}

bool starts_word(const QString& label, int index)
{
	return index == 0 || !label[index - 1].isLetterOrNumber();
}

int pick(const QString& label, const std::set<char16_t>& taken)
{
	auto free = [&](int i) {
		return usable(label[i]) && taken.count(label[i].toLower().unicode()) == 0;
	};
	// Word starts go first, then any position: after "File" has taken f, "Format" gets its o,
	// index 1.
	for (int i = 0; i < label.size(); i++) {
		if (starts_word(label, i) && free(i))
			return i;
	}
	for (int i = 0; i < label.size(); i++) {
		if (free(i))
			return i;
	}
	return -1;
}

} // namespace

std::vector<int> Mnemonics::Choose(const std::vector<QString>& labels)
{
	std::set<char16_t> taken;
	std::vector<int> chosen;
	chosen.reserve(labels.size());
	for (const QString& label : labels) {
		const int index = pick(label, taken);
		if (index >= 0)
			taken.insert(label[index].toLower().unicode());
		// The -1 is stored too, so that results line up with the labels.
		chosen.push_back(index);
	}
	return chosen;
}

QString Mnemonics::Mark(const QString& label, int index)
{
	QString text;
	text.reserve(label.size() + 2);
	for (int i = 0; i < label.size(); i++) {
		if (i == index)
			text += QLatin1Char('&');
		// Index 0 turns "Cut & Paste" into "&Cut && Paste"; -1 only doubles.
		if (label[i] == QLatin1Char('&'))
			text += QLatin1Char('&');
		text += label[i];
	}
	return text;
}
