/*
 * Puts a handler into libobs's logging that formats each message, appends it to the CapturedLog's
 * lines and then tells onLine, until the destructor restores the handler found at construction.
 */
#include "captured-log.hpp"

#include <util/base.h>

#include <cstdio>

static void captureLine(int level, const char *format, va_list args, void *param)
{
	// Longer messages are cut to 4095 characters and the closing null.
	char text[4096];
	std::vsnprintf(text, sizeof(text), format, args);
	auto *log = static_cast<CapturedLog *>(param);
	log->lines.push_back({level, text});
	// Called after the append, so the callback already finds the line in lines.
	if (log->onLine)
		log->onLine(log->lines.back());
}

static log_handler_t previousHandler = nullptr;
static void *previousParam = nullptr;

CapturedLog::CapturedLog()
{
	base_get_log_handler(&previousHandler, &previousParam);
	base_set_log_handler(captureLine, this);
}

CapturedLog::~CapturedLog()
{
	base_set_log_handler(previousHandler, previousParam);
}

std::vector<LogLine> CapturedLog::startingWith(const std::string &prefix) const
{
	std::vector<LogLine> found;
	for (const LogLine &line : lines) {
		if (line.text.compare(0, prefix.size(), prefix) == 0)
			found.push_back(line);
	}
	return found;
}

std::string pointerText(const void *pointer)
{
	char text[64];
	std::snprintf(text, sizeof(text), "%p", pointer);
	return text;
}
