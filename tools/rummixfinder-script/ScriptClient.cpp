// rummixfinder-script: a command-line client for the scripting interface of a running
// application. It builds one request message, sends it by signature over the roster and prints
// the reply. The grammar is in kHelp below.

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/app/Messenger.h"
#include "platform/app/Roster.h"
#include "platform/storage/Path.h"

namespace {

// The text goes to stdout for --help and to stderr through usage(), so a mistaken command line
// leaves the output that a script captures empty.
const char* kHelp =
    "usage: rummixfinder-script [OPTIONS] SIGNATURE [OPTIONS] COMMAND\n"
    "\n"
    "Sends one scripting request to the running application with SIGNATURE and prints\n"
    "the reply's \"result\" (nothing when there is none).\n"
    "\n"
    "Commands:\n"
    "  get SPECIFIERS                 the value of a property\n"
    "  set SPECIFIERS to VALUE        sets a property (VALUE goes in \"data\")\n"
    "  count SPECIFIERS               how many there are\n"
    "  execute SPECIFIERS             invokes (a menu item, a button)\n"
    "  create SPECIFIERS / delete SPECIFIERS\n"
    "  send CODE [to SPECIFIERS]      a message with code CODE (a number, or four\n"
    "                                 characters such as 'abcd')\n"
    "\n"
    "SPECIFIERS is a chain such as  Text of View SearchText of Window 0 : each link is a\n"
    "property name, optionally followed by an index (a number: index specifier; a\n"
    "number after a minus sign, -1: counted from the end) or a name (any other word;\n"
    "quote names with blanks). The last link is resolved first, by the application.\n"
    "\n"
    "VALUE is sent as an int32 when it is a number, as a bool for true/false, as a\n"
    "rectangle for four numbers separated by commas (left,top,right,bottom, as a\n"
    "rectangle reply prints), else as a string; --string always sends a string.\n"
    "\n"
    "Examples:\n"
    "  rummixfinder-script application/x-vnd.quorvane.rummixfinder count Window\n"
    "  rummixfinder-script application/x-vnd.quorvane.rummixfinder get Title of Window 0\n"
    "  rummixfinder-script application/x-vnd.quorvane.rummixfinder \\\n"
    "      set Text of View SearchText of Window 0 to foo\n"
    "  rummixfinder-script application/x-vnd.quorvane.rummixfinder \\\n"
    "      execute MenuItem Search of Menu Actions of MenuBar of Window 0\n"
    "  rummixfinder-script application/x-vnd.quorvane.rummixfinder \\\n"
    "      set Frame of Window 0 to 100,100,700,500\n"
    "  rummixfinder-script application/x-vnd.quorvane.rummixfinder send 1000 to Window 0\n"
    "\n"
    "Options:\n"
    "  --timeout SECONDS   how long to wait for the reply (default 10)\n"
    "  --string            send VALUE as a string\n"
    "  --dump              print the whole reply\n"
    "\n"
    "Exit status: 0 success, 1 the application answered with an error, 2 usage,\n"
    "3 the application does not run or could not be reached, 4 no reply in time.\n";

// One link of a chain. kind says which other field counts: index for kIndex and kReverseIndex,
// name for kName, neither for kDirect. "Window 0" becomes property "Window", kIndex, index 0.
struct specifier {
	std::string property;
	enum { kDirect, kIndex, kReverseIndex, kName } kind = kDirect;
	int32 index = 0;
	std::string name;
};

// Accepts a decimal number that fills the text to its end and writes *value only on success, so
// callers must test the result before they read it.
bool parse_int(const std::string& text, int64* value)
{
	// strtoll stops at once on an empty text with end on the terminator, which would pass the test
	// below as the number 0.
	if (text.empty())
		return false;
	char* end = nullptr;
	// strtoll reports overflow only through errno and does not clear it, so an older error must be
	// wiped first. 9223372036854775808 then fails with ERANGE.
	errno = 0;
	long long number = strtoll(text.c_str(), &end, 10);
	if (*end != '\0' || errno != 0)
		return false;
	*value = number;
	return true;
}

// Tries a number first and four characters second: 1000 is the number one thousand, while '1000'
// with its quotes gives the four digit characters.
bool parse_code(const std::string& text, uint32* code)
{
	int64 number;
	if (parse_int(text, &number) && number >= 0 && number <= 0xffffffffLL) {
		*code = uint32(number);
		return true;
	}
	std::string chars = text;
	// Takes off the single quotes when they reach the program as part of the word.
	if (chars.size() == 6 && chars.front() == '\'' && chars.back() == '\'')
		chars = chars.substr(1, 4);
	// The first character lands in the highest byte, so abcd becomes 0x61626364, as a
	// four-character constant does. The uint8 casts keep a byte from 0x80 up from spreading its
	// sign over the higher bytes.
	if (chars.size() != 4)
		return false;
	*code = (uint32(uint8(chars[0])) << 24) | (uint32(uint8(chars[1])) << 16) |
	        (uint32(uint8(chars[2])) << 8) | uint32(uint8(chars[3]));
	return true;
}

// Parses "Prop [index|name] of Prop [index|name] ..." from args[at] up to a "to" (or the end).
bool parse_specifiers(const std::vector<std::string>& args, size_t* at,
                      std::vector<specifier>* chain)
{
	// On success *at rests on the "to" or at the end of args, and the caller checks what follows.
	// "Text of View SearchText of Window 0" gives three links: Text direct, View by name, Window
	// by index 0.
	while (*at < args.size() && args[*at] != "to") {
		specifier link;
		link.property = args[(*at)++];
		if (link.property == "of")
			return false;
		// A second word belongs to this link unless it is one of the two keywords, so an item
		// named "of" or "to" cannot be given here.
		if (*at < args.size() && args[*at] != "of" && args[*at] != "to") {
			const std::string& word = args[(*at)++];
			int64 number;
			if (parse_int(word, &number) && number >= 0 && number <= INT32_MAX) {
				link.kind = specifier::kIndex;
				link.index = int32(number);
			} else if (parse_int(word, &number) && number < 0 && number >= -INT32_MAX) {
				link.kind = specifier::kReverseIndex;
				// A reverse index counts from zero at the end: -1 becomes 0, the last item, and -2
				// becomes 1. The lower bound above keeps the negation within int32.
				link.index = int32(-number - 1);
			} else {
				// Numbers outside the int32 range end here too and are taken as names.
				link.kind = specifier::kName;
				link.name = word;
			}
		}
		chain->push_back(link);
		if (*at < args.size() && args[*at] == "of") {
			(*at)++;
			// An "of" must be followed by another link.
			if (*at >= args.size() || args[*at] == "to")
				return false;
		}
	}
	return !chain->empty();
}

// Adds the links in the order they were typed. The message treats the specifier added last as the
// current one, so in "Title of Window 0" the application resolves Window 0 before Title.
void add_specifiers(BMessage* message, const std::vector<specifier>& chain)
{
	for (const specifier& link : chain) {
		switch (link.kind) {
		case specifier::kDirect:
			message->AddSpecifier(link.property.c_str());
			break;
		case specifier::kIndex:
			message->AddSpecifier(link.property.c_str(), link.index);
			break;
		case specifier::kReverseIndex: {
			// AddSpecifier with a number makes a plain index specifier, so counting from the end
			// needs a specifier message built by hand.
			BMessage reverse(B_REVERSE_INDEX_SPECIFIER);
			reverse.AddString("property", link.property.c_str());
			reverse.AddInt32("index", link.index);
			message->AddSpecifier(&reverse);
			break;
		}
		case specifier::kName:
			message->AddSpecifier(link.property.c_str(), link.name.c_str());
			break;
		}
	}
}

// "left,top,right,bottom", blanks allowed after the commas, optionally in parentheses.
bool parse_rect(std::string text, BRect* rect)
{
	// The size test keeps a lone "(" from being cut.
	if (text.size() >= 2 && text.front() == '(' && text.back() == ')')
		text = text.substr(1, text.size() - 2);
	float values[4];
	const char* at = text.c_str();
	for (int i = 0; i < 4; i++) {
		char* end = nullptr;
		errno = 0;
		double value = strtod(at, &end);
		// Refuses a part without digits, one out of range for a double, and the words "inf" and
		// "nan", which strtod would accept.
		if (end == at || errno != 0 || !std::isfinite(value))
			return false;
		values[i] = float(value);
		at = end;
		while (*at == ' ')
			at++;
		// A comma must follow the first three numbers but not the fourth, so "1,2,3" fails at the
		// missing comma and "1,2,3,4," at the end test below.
		if (i < 3) {
			if (*at != ',')
				return false;
			at++;
		}
	}
	if (*at != '\0')
		return false;
	*rect = BRect(values[0], values[1], values[2], values[3]);
	return true;
}

// Prints the form that parse_rect reads, so a printed frame can be given back to "set".
void print_rect(const BRect& rect)
{
	printf("%g,%g,%g,%g\n", double(rect.left), double(rect.top), double(rect.right),
	       double(rect.bottom));
}

// Tries the narrowest reading first: 42 goes as an int32, 0,0,10,10 as a rectangle, true as a
// bool. 3000000000 does not fit an int32 and has no commas, so it goes as a string.
void add_value(BMessage* message, const std::string& value, bool asString)
{
	int64 number;
	BRect rect;
	if (!asString && parse_int(value, &number) && number >= INT32_MIN && number <= INT32_MAX)
		message->AddInt32("data", int32(number));
	else if (!asString && parse_rect(value, &rect))
		message->AddRect("data", rect);
	else if (!asString && (value == "true" || value == "false"))
		message->AddBool("data", value == "true");
	else
		message->AddString("data", value.c_str());
}

// Prints one line for each item of "result"; a message field has one type for its items, so the
// type is asked once. A reply without the field prints nothing.
void print_result(const BMessage& reply)
{
	type_code type = 0;
	int32 count = 0;
	if (reply.GetInfo("result", &type, &count) != B_OK)
		return;
	for (int32 i = 0; i < count; i++) {
		switch (type) {
		case B_STRING_TYPE: {
			const char* text = "";
			(void)reply.FindString("result", i, &text);
			printf("%s\n", text);
			break;
		}
		case B_INT32_TYPE: {
			int32 value = 0;
			(void)reply.FindInt32("result", i, &value);
			printf("%d\n", int(value));
			break;
		}
		case B_INT64_TYPE: {
			int64 value = 0;
			(void)reply.FindInt64("result", i, &value);
			printf("%lld\n", (long long)value);
			break;
		}
		case B_BOOL_TYPE: {
			bool value = false;
			(void)reply.FindBool("result", i, &value);
			printf("%s\n", value ? "true" : "false");
			break;
		}
		case B_FLOAT_TYPE: {
			float value = 0;
			(void)reply.FindFloat("result", i, &value);
			printf("%g\n", double(value));
			break;
		}
		case B_RECT_TYPE: {
			BRect rect;
			(void)reply.FindRect("result", i, &rect);
			print_rect(rect);
			break;
		}
		case B_REF_TYPE: {
			entry_ref ref;
			(void)reply.FindRef("result", i, &ref);
			BPath path(&ref);
			printf("%s\n", path.Path() != nullptr ? path.Path() : "");
			break;
		}
		// A type without a case here is shown through the whole reply, once, which covers the
		// remaining items too.
		default:
			printf("%s\n", reply.ToString().c_str());
			return;
		}
	}
}

// Returns the exit status for a usage error, so that main can return the call itself.
int usage()
{
	fputs(kHelp, stderr);
	return 2;
}

} // namespace

int main(int argc, char** argv)
{
	// The roster installs how messengers reach other applications; naming it links it in.
	(void)be_roster;
	std::vector<std::string> args(argv + 1, argv + argc);
	double timeoutSeconds = 10;
	bool asString = false;
	bool dump = false;
	size_t at = 0;
	std::string signature;
	// Options may come before or after the signature, never after the command.
	while (at < args.size() && (args[at].rfind("--", 0) == 0 || signature.empty())) {
		// The first word without "--" is the signature; the next such word ends the loop and is
		// the command.
		if (args[at].rfind("--", 0) != 0) {
			signature = args[at++];
			continue;
		}
		const std::string& option = args[at++];
		if (option == "--help") {
			fputs(kHelp, stdout);
			return 0;
		}
		// A --timeout that is the last word has no value and falls through to the usage error.
		if (option == "--timeout" && at < args.size()) {
			char* end = nullptr;
			timeoutSeconds = strtod(args[at++].c_str(), &end);
			if (*end != '\0' || timeoutSeconds <= 0)
				return usage();
		} else if (option == "--string") {
			asString = true;
		} else if (option == "--dump") {
			dump = true;
		} else {
			return usage();
		}
	}
	if (signature.empty() || at >= args.size())
		return usage();
	std::string verb = args[at++];

	BMessage request;
	if (verb == "get")
		request.what = B_GET_PROPERTY;
	else if (verb == "set")
		request.what = B_SET_PROPERTY;
	else if (verb == "count")
		request.what = B_COUNT_PROPERTIES;
	else if (verb == "execute")
		request.what = B_EXECUTE_PROPERTY;
	else if (verb == "create")
		request.what = B_CREATE_PROPERTY;
	else if (verb == "delete")
		request.what = B_DELETE_PROPERTY;
	else if (verb == "send") {
		if (at >= args.size() || !parse_code(args[at++], &request.what))
			return usage();
	} else
		return usage();

	std::vector<specifier> chain;
	// "send" may go without specifiers, and the message then goes to the application itself. The
	// other verbs need at least one link.
	if (verb == "send") {
		if (at < args.size()) {
			if (args[at++] != "to" || !parse_specifiers(args, &at, &chain))
				return usage();
		}
	} else if (!parse_specifiers(args, &at, &chain)) {
		return usage();
	}
	if (verb == "set") {
		// The specifiers stopped at "to", so exactly that word and one value must remain; a value
		// with blanks has to be quoted in the shell.
		if (at + 2 != args.size() || args[at] != "to")
			return usage();
		add_value(&request, args[at + 1], asString);
		at += 2;
	}
	// Catches words left over, such as the "to" in "get Title of Window 0 to foo".
	if (at != args.size())
		return usage();
	add_specifiers(&request, chain);

	status_t status = B_OK;
	// A team of -1 leaves the choice of the running instance to the signature alone.
	BMessenger target(signature.c_str(), -1, &status);
	if (status != B_OK || !target.IsValid()) {
		fprintf(stderr, "rummixfinder-script: %s does not run\n", signature.c_str());
		return 3;
	}
	BMessage reply;
	// The timeout is in microseconds: 10 seconds become 10000000. The same bound is given
	// separately for delivering the request and for waiting on the reply.
	bigtime_t timeout = bigtime_t(timeoutSeconds * 1000000);
	status = target.SendMessage(&request, &reply, timeout, timeout);
	if (status == B_TIMED_OUT) {
		fprintf(stderr, "rummixfinder-script: no reply within %g seconds\n", timeoutSeconds);
		return 4;
	}
	if (status != B_OK) {
		fprintf(stderr, "rummixfinder-script: cannot reach %s: %s\n", signature.c_str(),
		        strerror_status(status));
		return 3;
	}
	// Printed before the error test, so a reply that reports an error is dumped as well.
	if (dump)
		printf("%s\n", reply.ToString().c_str());
	int32 error = B_OK;
	// An "error" field that holds B_OK counts as success.
	bool hasError = reply.FindInt32("error", &error) == B_OK && error != B_OK;
	// A reply can refuse the request by its code alone; B_BAD_SCRIPT_SYNTAX then supplies the
	// text.
	if (hasError || reply.what == B_MESSAGE_NOT_UNDERSTOOD) {
		const char* text = nullptr;
		(void)reply.FindString("message", &text);
		fprintf(stderr, "rummixfinder-script: error: %s%s%s\n",
		        strerror_status(hasError ? error : B_BAD_SCRIPT_SYNTAX),
		        text != nullptr ? ": " : "", text != nullptr ? text : "");
		return 1;
	}
	if (!dump)
		print_result(reply);
	return 0;
}
