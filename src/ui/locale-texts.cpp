#include "locale-texts.hpp"

#include <obs-module.h>
#include <util/text-lookup.h>

// Written at module load and unload only, on the UI thread, before and after every window.
static lookup_t *texts = nullptr;

void loadLocaleTexts(obs_module_t *module)
{
	freeLocaleTexts();
	if (module)
		texts = obs_module_load_locale(module, "en-US", obs_get_locale());
}

void freeLocaleTexts()
{
	text_lookup_destroy(texts);
	texts = nullptr;
}

QString localeText(const char *key, const char *english)
{
	const char *text = english;
	text_lookup_getstr(texts, key, &text);
	return QString::fromUtf8(text);
}
