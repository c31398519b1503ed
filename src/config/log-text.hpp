#pragma once

#include <string>

// Text from outside (loadout and program names, paths, request strings) as it may be quoted in OBS's log or sent to a
// client. Free of Qt, for every layer.

// The text with each invalid UTF-8 sequence replaced by U+FFFD; valid text comes back as it is.
std::string validUtf8(const std::string &text);
// validUtf8, with every control character (U+0000-U+001F, U+007F) written as an escape: \n, \r, \t, or \xHH. So one
// event is one line of the log, whatever a name holds; text without them comes back as it is.
std::string logText(const std::string &text);
// Whether the text holds a control character from U+0001 to U+001F or U+007F.
bool hasControlCharacter(const std::string &text);
