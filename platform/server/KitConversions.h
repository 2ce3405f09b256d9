#pragma once

// Conversions between the kit's values and Qt's that the display server's windows share: UTF-8
// texts and byte offsets against QStrings and character offsets, frames against QRects, and a
// list's selected rows as ranges. Free functions without state; any thread (they touch no
// widget).

#include <QRect>
#include <QString>

#include <utility>
#include <vector>

#include "platform/support/Rect.h"
#include "platform/support/String.h"
#include "platform/support/SupportDefs.h"

QString from_utf8(const BString& text);
// Labels are shown as they are: an ampersand is not a mnemonic.
QString plain_label(const BString& label);

// The character offset in text of a UTF-8 byte offset, and back.
int char_offset(const QString& text, int32 byteOffset);
int32 byte_offset(const QString& text, int charOffset);

// The pixels a frame covers: the kit's frames include their right and bottom edges.
QRect to_qrect(BRect frame);

// Sorted rows as [first, first + count) ranges; ranges brought to the same normal form.
std::vector<std::pair<int32, int32>> to_ranges(const std::vector<int32>& rows);
std::vector<std::pair<int32, int32>> to_ranges(const std::vector<std::pair<int32, int32>>& ranges);
