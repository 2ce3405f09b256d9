#pragma once

// ResultLineItem: a row under a file row of the results list: one "text" value of a result
// report, shown with its control bytes as blanks. It remembers what the shown text no longer
// tells: whether the row continues the line of the row above (the worker cuts a line longer than
// its read buffer into pieces) and whether its last blank stands for the line's end. Saving the
// results reads both to write each line whole. Owned by the list it is in; touched only with the
// list's window locked.

#include "platform/interface/StringItem.h"

class ResultLineItem : public BStringItem {
public:
	ResultLineItem(const char* text, bool continuesLine, bool endsLine);
	// With the text in the row's own allocation: a list may hold a million of these.
	static ResultLineItem* Make(const char* text, size_t length, bool continuesLine, bool endsLine)
	{
		return MakeWithTextAfter<ResultLineItem>(text, length, continuesLine, endsLine);
	}
	ResultLineItem(TextAfter where, const char* text, size_t length, bool continuesLine,
	               bool endsLine);
	~ResultLineItem() override;

	bool ContinuesLine() const { return fContinuesLine; }
	// The text's last byte is the line end grep printed (a blank in the row).
	bool EndsLine() const { return fEndsLine; }

private:
	bool fContinuesLine;
	bool fEndsLine;
};
