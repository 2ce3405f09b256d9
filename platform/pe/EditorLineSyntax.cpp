/*
 * Turns a line number into the arguments that one editor understands. FormFor looks the program's
 * basename up in a constant table, and Apply then edits an argument vector that already holds the
 * file. Neither keeps state between calls.
 */
#include "platform/pe/EditorLineSyntax.h"

#include <cstring>
#include <string>

namespace {

struct known_editor {
	const char* name;
	EditorLineSyntax::Form form;
};

const known_editor kEditors[] = {
    {"gedit", EditorLineSyntax::kPlusLine},      {"gnome-text-editor", EditorLineSyntax::kNone},
    {"kate", EditorLineSyntax::kDashL},          {"kwrite", EditorLineSyntax::kDashL},
    {"mousepad", EditorLineSyntax::kLineOption}, {"pluma", EditorLineSyntax::kPlusLine},
    {"xed", EditorLineSyntax::kPlusLine},        {"geany", EditorLineSyntax::kPlusLine},
    {"featherpad", EditorLineSyntax::kPlusLine}, {"code", EditorLineSyntax::kGotoFileLine},
    {"codium", EditorLineSyntax::kGotoFileLine}, {"subl", EditorLineSyntax::kFileLine},
    {"vim", EditorLineSyntax::kPlusLine},        {"gvim", EditorLineSyntax::kPlusLine},
    {"vi", EditorLineSyntax::kPlusLine},         {"nvim", EditorLineSyntax::kPlusLine},
    {"emacs", EditorLineSyntax::kPlusLine},      {"emacsclient", EditorLineSyntax::kPlusLine},
    {"nano", EditorLineSyntax::kPlusLine},       {"micro", EditorLineSyntax::kPlusLine},
};

const known_editor* find_editor(const std::string& name)
{
	for (const known_editor& editor : kEditors) {
		if (name == editor.name)
			return &editor;
	}
	return nullptr;
}

} // namespace

EditorLineSyntax::Form EditorLineSyntax::FormFor(const std::string& program)
{
	// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is kept.
	std::string name = program.substr(program.rfind('/') + 1);
	if (const known_editor* editor = find_editor(name))
		return editor->form;
	// Debian's variants of one editor: vim.basic, vim.gtk3, vim.tiny, nano.tiny.
	size_t dot = name.find('.');
	// The full name was tried first. A name that starts with a dot has nothing before it to look
	// up.
	if (dot != std::string::npos && dot > 0) {
		if (const known_editor* editor = find_editor(name.substr(0, dot)))
			return editor->form;
	}
	return kNone;
}

void EditorLineSyntax::Apply(Form form, int32 line, int fileIndex, std::vector<std::string>* argv)
{
	if (form == kNone || line < 1 || fileIndex < 0 || size_t(fileIndex) >= argv->size())
		return;
	std::string number = std::to_string(line);
	// An insert may move the vector's storage, so this iterator is good for one insert only.
	auto at = argv->begin() + fileIndex;
	switch (form) {
	case kPlusLine:
		argv->insert(at, "+" + number);
		break;
	case kDashL:
		argv->insert(at, {"-l", number});
		break;
	case kLineOption:
		argv->insert(at, "--line=" + number);
		break;
	case kGotoFileLine:
		*at += ":" + number;
		argv->insert(argv->begin() + fileIndex, "-g");
		break;
	case kFileLine:
		*at += ":" + number;
		break;
	case kNone:
		break;
	}
}
