/*
 * Reads a desktop entry file and turns its Exec line into the arguments that open a file. Load
 * fills the map that the other methods read, so it comes first; until it succeeds, keys are absent
 * and the entry is not launchable. An Exec line is decoded in stages whose order matters: string
 * escapes on loading, then quoting and the split into words, and last the % codes within each
 * word.
 */
#include "platform/pe/DesktopEntry.h"

#include "platform/pe/EditorEnvironment.h"
#include "platform/storage/IniFile.h"

namespace {

// The escapes of a string value: \s \n \t \r \\.
std::string unescape_value(const std::string& value)
{
	std::string result;
	for (size_t i = 0; i < value.size(); i++) {
		// A backslash that ends the value has nothing to escape and is kept as it is.
		if (value[i] != '\\' || i + 1 == value.size()) {
			result += value[i];
			continue;
		}
		// Four backslashes in the file become two here, and ExecWords makes one of those.
		char next = value[++i];
		switch (next) {
		case 's':
			result += ' ';
			break;
		case 'n':
			result += '\n';
			break;
		case 't':
			result += '\t';
			break;
		case 'r':
			result += '\r';
			break;
		case '\\':
			result += '\\';
			break;
		default:
			// Not a string escape: kept for the Exec quoting rules (\" \` \$).
			result += '\\';
			result += next;
			break;
		}
	}
	return result;
}

} // namespace

status_t DesktopEntry::Load(const std::string& path)
{
	// Cleared first, so that a failed load leaves no keys of an earlier file behind.
	fValues.clear();
	IniFile file;
	if (file.Load(path) != B_OK)
		return B_ENTRY_NOT_FOUND;
	const std::map<std::string, std::string>* group = file.Group("Desktop Entry");
	if (group == nullptr)
		return B_BAD_DATA;
	// Localised variants (Name[de]) are keys of their own, not needed here.
	for (const auto& [key, value] : *group)
		fValues.emplace(key, unescape_value(value));
	return B_OK;
}

std::string DesktopEntry::Value(const char* key) const
{
	auto found = fValues.find(key);
	return found != fValues.end() ? found->second : std::string();
}

bool DesktopEntry::Has(const char* key) const
{
	return fValues.count(key) != 0;
}

bool DesktopEntry::IsLaunchable(const EditorEnvironment& environment, std::string* program) const
{
	if (Value("Type") != "Application" || BoolValue("Hidden"))
		return false;
	std::string tryExec = Value("TryExec");
	if (!tryExec.empty() && environment.FindProgram(tryExec).empty())
		return false;
	std::vector<std::string> words;
	if (!ExecWords(&words))
		return false;
	// ExecWords succeeds only with at least one word, so words[0] exists. *program is written only
	// on success.
	std::string found = environment.FindProgram(words[0]);
	if (found.empty())
		return false;
	if (program != nullptr)
		*program = found;
	return true;
}

bool DesktopEntry::ExecWords(std::vector<std::string>* words) const
{
	words->clear();
	std::string exec = Value("Exec");
	std::string word;
	// Kept apart from word being empty, so that a quoted empty string counts as a word: app ""
	// gives two words, the second one empty.
	bool inWord = false;
	bool quoted = false;
	for (size_t i = 0; i < exec.size(); i++) {
		char c = exec[i];
		if (quoted) {
			if (c == '"') {
				quoted = false;
			} else if (c == '\\' && i + 1 < exec.size()) {
				// The character after a backslash is taken as it is, so an escaped quote does not
				// close the quoted part.
				word += exec[++i];
			} else {
				word += c;
			}
			continue;
		}
		if (c == ' ' || c == '\t' || c == '\n') {
			if (inWord)
				words->push_back(word);
			word.clear();
			inWord = false;
			continue;
		}
		inWord = true;
		if (c == '"')
			quoted = true;
		else if (c == '\\' && i + 1 < exec.size())
			word += exec[++i];
		else
			word += c;
	}
	if (quoted)
		return false;
	if (inWord)
		words->push_back(word);
	return !words->empty();
}

bool DesktopEntry::CommandFor(const std::string& file, std::vector<std::string>* argv,
                              int* fileIndex) const
{
	std::vector<std::string> words;
	argv->clear();
	*fileIndex = -1;
	if (!ExecWords(&words))
		return false;
	bool fileUsed = false;
	// Codes are replaced after the split, so a file name with blanks or quotes stays within one
	// argument.
	for (const std::string& word : words) {
		std::string expanded;
		bool hadFile = false;
		bool onlyCodes = true;
		for (size_t i = 0; i < word.size(); i++) {
			// A % at the end of a word has no code letter and stays as text.
			if (word[i] != '%' || i + 1 == word.size()) {
				expanded += word[i];
				onlyCodes = false;
				continue;
			}
			char code = word[++i];
			switch (code) {
			case 'f':
			case 'F':
			case 'u':
			case 'U':
				// One file: a second file code would open it twice.
				if (!fileUsed) {
					expanded += file;
					hadFile = true;
					fileUsed = true;
				}
				break;
			case '%':
				expanded += '%';
				onlyCodes = false;
				break;
			default:
				// %i %c %k and the deprecated %d %D %n %N %v %m: nothing.
				break;
			}
		}
		// The index is the size of argv before the word is added. For --file=%f the word differs
		// from the file, so the index stays -1.
		if (hadFile && expanded == file)
			*fileIndex = int(argv->size());
		// A word that was only codes expanding to nothing is no argument.
		if (expanded.empty() && onlyCodes && !hadFile)
			continue;
		argv->push_back(expanded);
	}
	// No code took the file, so it goes last: "app -n" gives app, -n and the file, with index 2.
	if (!fileUsed) {
		*fileIndex = int(argv->size());
		argv->push_back(file);
	}
	return !argv->empty();
}
