/*
 * Gives messages their codes and scripting specifiers their kinds; BApplication::DispatchMessage
 * switches on the codes, and DispatchScripting weighs code and kind together.
 */
#pragma once

// Message codes that the platform itself defines.

#include "platform/support/SupportDefs.h"

// The private kMsgWindowsQuit is a case in the same switch, so a new code must differ from it too.
enum : uint32 {
	B_ABOUT_REQUESTED = four_char_code("_ABR"),
	B_QUIT_REQUESTED = four_char_code("_QRQ"),
	// Posted after the start-up messages; a repeat does nothing once fLaunching is false.
	B_READY_TO_RUN = four_char_code("_RTR"),
	B_ARGV_RECEIVED = four_char_code("_ARG"),
	B_REFS_RECEIVED = four_char_code("_RRC"),
	// A further launch forwards this when it has no start-up messages of its own.
	B_SILENT_RELAUNCH = four_char_code("AREL"),
	B_CANCEL = four_char_code("_CNC"),
	B_SAVE_REQUESTED = four_char_code("_SRQ"),
	B_SIMPLE_DATA = four_char_code("DATA"),
	B_NO_REPLY = four_char_code("NONE"),
	B_REPLY = four_char_code("RPLY"),
	B_MESSAGE_NOT_UNDERSTOOD = four_char_code("_MNU"),
	B_SELECT_ALL = four_char_code("SALL"),
	B_COPY = four_char_code("COPY"),
	B_CUT = four_char_code("CCUT"),
	B_PASTE = four_char_code("PSTE"),
	B_KEY_DOWN = four_char_code("_KYD"),
	B_MOUSE_DOWN = four_char_code("_MDN"),
	B_WINDOW_MOVED = four_char_code("_WMV"),
	B_WINDOW_RESIZED = four_char_code("_WRS"),
	B_PULSE = four_char_code("_PUL"),

	// Scripting.
	B_GET_PROPERTY = four_char_code("PGET"),
	B_SET_PROPERTY = four_char_code("PSET"),
	B_CREATE_PROPERTY = four_char_code("PCRT"),
	B_DELETE_PROPERTY = four_char_code("PDEL"),
	B_COUNT_PROPERTIES = four_char_code("PCNT"),
	B_EXECUTE_PROPERTY = four_char_code("PEXE"),
	B_GET_SUPPORTED_SUITES = four_char_code("SUIT"),
};

// Specifier kinds pushed with BMessage::AddSpecifier.
enum : uint32 {
	B_NO_SPECIFIER = 0,
	B_DIRECT_SPECIFIER = 1,
	B_INDEX_SPECIFIER = 2,
	// Counts from the end: with three windows, index 0 becomes 3 - 1 - 0 = 2, the last.
	B_REVERSE_INDEX_SPECIFIER = 3,
	B_RANGE_SPECIFIER = 4,
	B_REVERSE_RANGE_SPECIFIER = 5,
	B_NAME_SPECIFIER = 6,
	B_ID_SPECIFIER = 7,
};
