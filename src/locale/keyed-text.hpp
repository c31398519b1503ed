#pragma once

// The texts users see that are made outside the windows (config.json's notices, an entry's failure reasons, the file
// dialog's filter). Each is made in English from a pattern that has a key in the locale files, and a window shows it
// in the locale's words by that key, its values kept; the text itself stays English for the log, the records and
// remote clients.
#include <string>
#include <vector>

struct KeyedText {
	const char *key;
	const char *english; // %1 to %9 where its values go
};

// Named so that the scan of the sources finds each pair, as it finds the windows' localeText calls.
constexpr KeyedText localeKey(const char *key, const char *english)
{
	return {key, english};
}

// The pattern with %1 to %9 replaced by the values, in one pass: a value's own "%1" is kept as it is.
std::string filled(const std::string &pattern, const std::vector<std::string> &values);

// Whether text is the pattern filled with some values, and which. A value extends to the first place where the text
// goes on as the pattern does, the last one to where the pattern's end begins.
bool matches(const std::string &text, const std::string &pattern, std::vector<std::string> &values);
