#pragma once

// EditorLineSyntax: how a known text editor is told the line to show, chosen by the name of its
// program (the basename of the command's first word; "vim.basic" counts as "vim"). An editor
// not in the table opens the file without a line. Stateless; any thread.

#include <string>
#include <vector>

#include "platform/support/SupportDefs.h"

class EditorLineSyntax {
public:
	enum Form {
		kNone,         // no way to give a line: the file alone
		kPlusLine,     // +L FILE (vim, emacs, gedit, nano, geany, ...)
		kDashL,        // -l L FILE (kate, kwrite)
		kLineOption,   // --line=L FILE (mousepad)
		kGotoFileLine, // -g FILE:L (code, codium)
		kFileLine,     // FILE:L (subl)
	};

	// The form for the program (a path or a name).
	static Form FormFor(const std::string& program);
	// Adds the line to argv around the file's argument at fileIndex. Nothing happens for kNone,
	// a line below 1, or a fileIndex outside argv.
	static void Apply(Form form, int32 line, int fileIndex, std::vector<std::string>* argv);
};
