#pragma once

#include <QString>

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
