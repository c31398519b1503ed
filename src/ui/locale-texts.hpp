#pragma once

#include "locale/keyed-text.hpp"

#include <QString>

#include <string>
#include <vector>

struct obs_module;
typedef struct obs_module obs_module_t;

// The texts users see, in OBS's language: locale/<OBS's locale>.ini of the module's data folder over
// locale/en-US.ini, through libobs's text lookup. Log lines never come from here.
void loadLocaleTexts(obs_module_t *module);
void freeLocaleTexts();

// The text of the key in the loaded locale, or english where nothing is loaded or the key is missing. Every key is
// asked for with its literal English beside it, so that a test can read the pairs from the sources; placeholders
// (%1, ...) are filled by the caller after the lookup.
QString localeText(const char *key, const char *english);

// A text made outside the windows in the locale's words: the first of the patterns whose English it is, looked up by
// its key and filled with the text's values; a text of no pattern as it is.
QString localeTextOf(const std::string &text, const std::vector<KeyedText> &patterns);
// The same for an entry's reason (failureReasonTexts) and for a notice of config.json's (configNoticeTexts).
QString shownReason(const std::string &reason);
QString shownConfigNotice(const std::string &notice);
