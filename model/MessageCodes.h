#pragma once

// The program's own message codes: the window's commands, the search worker's reports and the
// application's quit poll. Shared by the model, the worker, the window and the application.

#include "platform/support/SupportDefs.h"

enum : uint32 {
	MSG_START_CANCEL = 1000,
	MSG_RECURSE_LINKS = 1001,
	MSG_RECURSE_DIRS = 1002,
	MSG_SKIP_DOT_DIRS = 1003,
	MSG_CASE_SENSITIVE = 1004,
	MSG_ESCAPE_TEXT = 1005,
	MSG_TEXT_ONLY = 1006,
	MSG_INVOKE_PE = 1007,
	MSG_MENU_SHOW_LINES = 1008,
	MSG_CHECKBOX_SHOW_LINES = 1009,
	MSG_SEARCH_TEXT = 1010,
	MSG_INVOKE_ITEM = 1011,
	MSG_SELECT_HISTORY = 1012,
	MSG_REPORT_FILE_NAME = 1013,
	MSG_REPORT_RESULT = 1014,
	MSG_REPORT_ERROR = 1015,
	MSG_SEARCH_FINISHED = 1016,
	MSG_NEW_WINDOW = 1017,
	MSG_OPEN_PANEL = 1018,
	MSG_REFS_RECEIVED = 1019,
	MSG_TRY_QUIT = 1020,
	MSG_QUIT_NOW = 1021,
	MSG_TRIM_SELECTION = 1022,
	MSG_COPY_TEXT = 1023,
	MSG_SELECT_IN_TRACKER = 1024,
	MSG_SELECT_ALL = 1025,
	MSG_OPEN_SELECTION = 1026,
	// The "Files:" field, whenever its text changes.
	MSG_FILE_FILTER = 1027,
	// Preferences: "Regular expression", "Whole words", and the items of "Context Lines", whose
	// messages carry the number of lines as "lines" (int32).
	MSG_REGULAR_EXPRESSION = 1032,
	MSG_WHOLE_WORDS = 1033,
	MSG_CONTEXT_LINES = 1034,

	// Preferences > "Sort by Name" and "Skip Ignored Files".
	MSG_SORT_BY_NAME = 1036,
	MSG_SKIP_IGNORED = 1037,

	// File > "Save Results…", the save panel's choice ("directory", "name", "file_type"), and
	// the saver's reports.
	MSG_SAVE_RESULTS = 1060,
	MSG_SAVE_REQUESTED = 1061,
	MSG_SAVE_PROGRESS = 1062,
	MSG_SAVE_FINISHED = 1063,
	// The window copies the rows to save a slice at a time, one slice per message.
	MSG_SAVE_COPY = 1064,

	// The window's own clock: while a search runs, its status line shows the figures.
	MSG_STATUS_PULSE = 1040,

	// The preferred application could not open a result (DocumentOpener's failure message).
	MSG_OPEN_FAILED = 1045,

	// The "UTF8" item of the Encoding menu.
	MSG_ENCODING_UTF8 = four_char_code("utf8"),
};
