#pragma once

// OmittedLinesItem: the last row under a file whose lines the search's budget cut: it says how
// many of the file's lines grep printed that the list leaves out. A line row of the list in
// every other way (copied, selected and trimmed as one); opening it opens its file, at no line.
// Owned by the list it is in; touched only with the list's window locked.

#include "platform/interface/StringItem.h"
#include "platform/support/String.h"

class OmittedLinesItem : public BStringItem {
public:
	// `listed`: whether some of the file's lines are in the list above this row.
	OmittedLinesItem(int64 omitted, bool listed);
	~OmittedLinesItem() override;

	int64 Omitted() const { return fOmitted; }

	// "… 9,999,000 more lines not listed: the results list is full"
	static BString TextFor(int64 omitted, bool listed);

private:
	int64 fOmitted;
};
