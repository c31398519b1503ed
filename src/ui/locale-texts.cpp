/*
 * Holds the one loaded lookup table and turns keys, or whole English texts, into the locale's
 * words. Texts made elsewhere are recognised by pattern first, then looked up by that pattern's
 * key.
 */
#include "locale-texts.hpp"

#include "config/config-file.hpp"
#include "launch/launch.hpp"

#include <obs-module.h>
#include <util/text-lookup.h>

// Written at module load and unload only, on the UI thread, before and after every window.
static lookup_t *texts = nullptr;

void loadLocaleTexts(obs_module_t *module)
{
	// Dropping the old table first lets a repeated load leak nothing, and leaves none loaded when
	// module is null.
	freeLocaleTexts();
	if (module)
		texts = obs_module_load_locale(module, "en-US", obs_get_locale());
}

void freeLocaleTexts()
{
	text_lookup_destroy(texts);
	texts = nullptr;
}

static const char *lookedUp(const char *key, const char *english)
{
	// The lookup writes text only when it finds the key, so the English stays otherwise.
	const char *text = english;
	text_lookup_getstr(texts, key, &text);
	return text;
}

QString localeText(const char *key, const char *english)
{
	return QString::fromUtf8(lookedUp(key, english));
}

QString localeTextOf(const std::string &text, const std::vector<KeyedText> &patterns)
{
	std::vector<std::string> values;
	// The first match wins, so a narrower pattern must stand before a wider one.
	for (const KeyedText &pattern : patterns) {
		if (matches(text, pattern.english, values))
			return QString::fromStdString(filled(lookedUp(pattern.key, pattern.english), values));
	}
	return QString::fromStdString(text);
}

QString shownReason(const std::string &reason)
{
	return localeTextOf(reason, failureReasonTexts());
}

QString shownConfigNotice(const std::string &notice)
{
	return localeTextOf(notice, configNoticeTexts());
}
