#pragma once

// Putting text on the system clipboard, as "text/plain", in place of what it held.

#include "platform/support/String.h"

void copy_text_to_clipboard(const BString& text);
