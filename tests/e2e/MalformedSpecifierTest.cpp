// Scripting requests that another program got wrong, sent to the real program: every chain the
// scripting client can build, with one field of one specifier removed or of the wrong type, is
// answered with an error, and the program goes on answering afterwards.

#include <csignal>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "platform/app/AppDefs.h"
#include "platform/app/Messenger.h"
#include "platform/kernel/OS.h"
#include "tests/platform/app/roster/RosterTestSupport.h"

namespace {

const char* kSignature = "application/x-vnd.quorvane.rummixfinder";
// The bound is in microseconds, so 30 seconds. It is passed twice to each SendMessage, once for
// delivery and once for the reply, so that a program that hangs fails the test instead of blocking
// it.
constexpr bigtime_t kReplyBound = 30000000;

// One link of a chain as the client makes it: a property with nothing, an index, a reverse
// index (-1 is the last) or a name.
struct Link {
	const char* property;
	// The defaults make a link with only a property a direct specifier, which is what direct()
	// relies on.
	int32 what = B_DIRECT_SPECIFIER;
	int32 index = 0;
	// Read only for a B_NAME_SPECIFIER link; it stays null for the other forms.
	const char* name = nullptr;
};

Link direct(const char* property)
{
	return {property};
}

Link at(const char* property, int32 index)
{
	return {property, B_INDEX_SPECIFIER, index};
}

// The index counts back from 0, so the "-1" typed for the client is stored as 0: "get Window -1"
// is from_end("Window", 0).
Link from_end(const char* property, int32 index)
{
	return {property, B_REVERSE_INDEX_SPECIFIER, index};
}

Link named(const char* property, const char* name)
{
	return {property, B_NAME_SPECIFIER, 0, name};
}

struct Chain {
	const char* text; // as typed for the client
	uint32 what;
	std::vector<Link> links; // innermost first, as the client adds them
};

// How one field of one specifier is spoiled.
enum class Spoil { kRemove, kWrongType };

// Adds just the fields that the link's form uses. fields_of() has to list the same ones, since
// spoil_field() fails the test on a field that is not there.
BMessage specifier_of(const Link& link)
{
	BMessage specifier(uint32(link.what));
	specifier.AddString("property", link.property);
	if (link.what == B_INDEX_SPECIFIER || link.what == B_REVERSE_INDEX_SPECIFIER)
		specifier.AddInt32("index", link.index);
	if (link.what == B_NAME_SPECIFIER)
		specifier.AddString("name", link.name);
	return specifier;
}

void spoil_field(BMessage* specifier, const char* field, Spoil how)
{
	// The type has to be read before the field is removed, as it decides what the replacement will
	// be. A string "property" becomes the int32 0, and an int32 "index" becomes the string "0",
	// which still looks like a number but has the wrong type. Removal comes first because a
	// BMessage field holds values of one type only.
	type_code type = 0;
	ASSERT_EQ(specifier->GetInfo(field, &type), B_OK);
	specifier->RemoveName(field);
	if (how == Spoil::kRemove)
		return;
	if (type == B_STRING_TYPE)
		specifier->AddInt32(field, 0);
	else
		specifier->AddString(field, "0");
}

// The request of chain with the field of the link at position spoiled.
BMessage spoiled_request(const Chain& chain, size_t position, const char* field, Spoil how)
{
	BMessage request(chain.what);
	// A set request gets a value here so that a missing one is not the reason for the error reply.
	if (chain.what == B_SET_PROPERTY)
		request.AddString("data", "x");
	// For "get Title of Window 0" with position 1, field "index" and kWrongType, the Title
	// specifier is added intact and the Window specifier carries the string "0" as its index. The
	// order of the links is kept, because the specifier added last is the one resolved first.
	for (size_t i = 0; i < chain.links.size(); i++) {
		BMessage specifier = specifier_of(chain.links[i]);
		if (i == position)
			spoil_field(&specifier, field, how);
		request.AddSpecifier(&specifier);
	}
	return request;
}

std::vector<const char*> fields_of(const Link& link)
{
	std::vector<const char*> fields{"property"};
	if (link.what == B_INDEX_SPECIFIER || link.what == B_REVERSE_INDEX_SPECIFIER)
		fields.push_back("index");
	if (link.what == B_NAME_SPECIFIER)
		fields.push_back("name");
	return fields;
}

const std::vector<Chain>& chains()
{
	// Built once, so the returned reference stays valid. The last two rows carry a plain message
	// code instead of a scripting verb. A spoiled quit request must not close the window either,
	// since Alive() still wants one window afterwards.
	static const std::vector<Chain> all = {
	    {"count Window", B_COUNT_PROPERTIES, {direct("Window")}},
	    {"get Window 0", B_GET_PROPERTY, {at("Window", 0)}},
	    {"get Window -1", B_GET_PROPERTY, {from_end("Window", 0)}},
	    {"get Title of Window 0", B_GET_PROPERTY, {direct("Title"), at("Window", 0)}},
	    {"set Title of Window 0", B_SET_PROPERTY, {direct("Title"), at("Window", 0)}},
	    {"get Frame of Window -1", B_GET_PROPERTY, {direct("Frame"), from_end("Window", 0)}},
	    {"set Frame of Window 0", B_SET_PROPERTY, {direct("Frame"), at("Window", 0)}},
	    {"get Text of View SearchText of Window 0",
	     B_GET_PROPERTY,
	     {direct("Text"), named("View", "SearchText"), at("Window", 0)}},
	    {"set Text of View SearchText of Window 0",
	     B_SET_PROPERTY,
	     {direct("Text"), named("View", "SearchText"), at("Window", 0)}},
	    {"get Label of View Button of Window 0",
	     B_GET_PROPERTY,
	     {direct("Label"), named("View", "Button"), at("Window", 0)}},
	    {"set Label of View 1 of Window 0",
	     B_SET_PROPERTY,
	     {direct("Label"), at("View", 1), at("Window", 0)}},
	    {"execute View Button of Window 0",
	     B_EXECUTE_PROPERTY,
	     {named("View", "Button"), at("Window", 0)}},
	    {"get Value of View ShowLines of Window 0",
	     B_GET_PROPERTY,
	     {direct("Value"), named("View", "ShowLines"), at("Window", 0)}},
	    {"set Enabled of View Button of Window 0",
	     B_SET_PROPERTY,
	     {direct("Enabled"), named("View", "Button"), at("Window", 0)}},
	    {"count Item of View SearchResults of Window 0",
	     B_COUNT_PROPERTIES,
	     {direct("Item"), named("View", "SearchResults"), at("Window", 0)}},
	    {"get Item 0 of View SearchResults of Window 0",
	     B_GET_PROPERTY,
	     {at("Item", 0), named("View", "SearchResults"), at("Window", 0)}},
	    {"get Item -1 of View SearchResults of Window 0",
	     B_GET_PROPERTY,
	     {from_end("Item", 0), named("View", "SearchResults"), at("Window", 0)}},
	    {"set Selection of View SearchResults of Window 0",
	     B_SET_PROPERTY,
	     {direct("Selection"), named("View", "SearchResults"), at("Window", 0)}},
	    {"get Marked of MenuItem UTF8 of Menu Encoding of MenuBar of Window 0",
	     B_GET_PROPERTY,
	     {direct("Marked"), named("MenuItem", "UTF8"), named("Menu", "Encoding"), direct("MenuBar"),
	      at("Window", 0)}},
	    {"set Enabled of MenuItem 0 of Menu 0 of MenuBar of Window 0",
	     B_SET_PROPERTY,
	     {direct("Enabled"), at("MenuItem", 0), at("Menu", 0), direct("MenuBar"), at("Window", 0)}},
	    {"execute MenuItem Search of Menu Actions of MenuBar of Window 0",
	     B_EXECUTE_PROPERTY,
	     {named("MenuItem", "Search"), named("Menu", "Actions"), direct("MenuBar"),
	      at("Window", 0)}},
	    {"count MenuItem of Menu File of MenuBar of Window 0",
	     B_COUNT_PROPERTIES,
	     {direct("MenuItem"), named("Menu", "File"), direct("MenuBar"), at("Window", 0)}},
	    {"get Enabled of Menu History of MenuBar of Window 0",
	     B_GET_PROPERTY,
	     {direct("Enabled"), named("Menu", "History"), direct("MenuBar"), at("Window", 0)}},
	    {"send _QRQ to Window 0", B_QUIT_REQUESTED, {at("Window", 0)}},
	    {"send 1000 to Window 0", 1000, {at("Window", 0)}},
	};
	return all;
}

class MalformedSpecifierTest : public RosterFixture {
protected:
	void SetUp() override
	{
		RosterFixture::SetUp();
		fProgram = Start(PROGRAM, {}, "", {"QT_QPA_PLATFORM=offscreen"});
		ASSERT_GT(fProgram, 0);
		// A process id does not show that the program is ready, so this polls until it answers
		// scripting requests and reports its one window, the same count that Alive() expects
		// later.
		ASSERT_TRUE(wait_until([&] { return WindowCount() == 1; }, std::chrono::seconds(60)))
		    << "the program did not come up";
	}

	void TearDown() override
	{
		// The check for a positive id matters: with -1, waitpid would take any child and kill
		// would signal every process it may. A result of 0 means the child still runs; a program
		// that has already ended, or was reaped by Alive(), is not signalled.
		if (fProgram > 0 && waitpid(fProgram, nullptr, WNOHANG) == 0) {
			kill(fProgram, SIGTERM);
			(void)WaitExit(fProgram, std::chrono::seconds(30));
		}
		RosterFixture::TearDown();
	}

	// The number of windows the program answers, or -1 when it does not answer.
	int32 WindowCount()
	{
		BMessage count(B_COUNT_PROPERTIES);
		count.AddSpecifier("Window");
		BMessage reply;
		int32 result = -1;
		// A failed delivery, a timeout and a reply without "result" all give -1, which no caller
		// can mistake for a count.
		if (BMessenger(kSignature).SendMessage(&count, &reply, kReplyBound, kReplyBound) != B_OK ||
		    reply.FindInt32("result", &result) != B_OK)
			return -1;
		return result;
	}

	// The process check comes first, so a program that has crashed is noticed at once and is not
	// sent a request. The count then catches a program that runs but no longer answers, or whose
	// window has gone.
	bool Alive() { return waitpid(fProgram, nullptr, WNOHANG) == 0 && WindowCount() == 1; }

	// Sends request and expects an error reply.
	void ExpectError(BMessage request)
	{
		BMessage reply;
		// Silence or a timeout does not count as an error reply: the exchange itself has to
		// succeed. A failed ASSERT leaves only this function, so the callers check Alive()
		// separately.
		ASSERT_EQ(BMessenger(kSignature).SendMessage(&request, &reply, kReplyBound, kReplyBound),
		          B_OK);
		int32 error = B_OK;
		// Two kinds of refusal are accepted: an "error" field other than B_OK, or a reply whose
		// code is B_MESSAGE_NOT_UNDERSTOOD.
		bool hasError = reply.FindInt32("error", &error) == B_OK && error != B_OK;
		EXPECT_TRUE(hasError || reply.what == B_MESSAGE_NOT_UNDERSTOOD) << reply.ToString();
	}

	pid_t fProgram = -1;
};

TEST_F(MalformedSpecifierTest, AnIndexedWindowOverASpecifierWithoutAPropertyIsAnError)
{
	BMessage request(B_GET_PROPERTY);
	// Added before the window's specifier, so it is what remains to be resolved once window 0 has
	// been found.
	BMessage bare(B_DIRECT_SPECIFIER);
	request.AddSpecifier(&bare);
	request.AddSpecifier("Window", 0);
	ExpectError(request);
	EXPECT_TRUE(Alive());
}

TEST_F(MalformedSpecifierTest, EveryChainWithOneFieldSpoiledAnywhereIsAnError)
{
	for (const Chain& chain : chains()) {
		// Each field of each link is spoiled in both ways, one at a time. "get Title of Window 0"
		// has one field in its first link and two in its second, which makes six requests.
		for (size_t position = 0; position < chain.links.size(); position++) {
			for (const char* field : fields_of(chain.links[position])) {
				for (Spoil how : {Spoil::kRemove, Spoil::kWrongType}) {
					SCOPED_TRACE(testing::Message()
					             << chain.text << ", link " << position << ", " << field
					             << (how == Spoil::kRemove ? " removed" : " of another type"));
					ExpectError(spoiled_request(chain, position, field, how));
					// An ASSERT, so that the run stops at the request that brought the program
					// down instead of failing on all that follow.
					ASSERT_TRUE(Alive());
				}
			}
		}
	}
}

TEST_F(MalformedSpecifierTest, ASetWithoutItsValueOrWithOneOfTheWrongTypeIsAnError)
{
	for (const Chain& chain : chains()) {
		// A selection set without indices clears the selection: not an error.
		if (chain.what != B_SET_PROPERTY || strcmp(chain.links[0].property, "Selection") == 0)
			continue;
		SCOPED_TRACE(chain.text);
		// The first round sends no "data" at all, the second sends one of an unsuitable type.
		for (bool remove : {true, false}) {
			BMessage request(B_SET_PROPERTY);
			if (!remove)
				request.AddInt64("data", 1); // no property takes a 64-bit number
			// The specifiers are left intact here, so only the value can be the cause of the
			// error.
			for (const Link& link : chain.links) {
				BMessage specifier = specifier_of(link);
				request.AddSpecifier(&specifier);
			}
			ExpectError(request);
			ASSERT_TRUE(Alive());
		}
	}
}

} // namespace
