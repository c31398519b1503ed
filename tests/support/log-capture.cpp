/*
 * Routes libobs's log through a handler that formats each message and stores it in the LogCapture
 * handed over as param.
 */
#include "log-capture.hpp"

#include <util/base.h>

#include <cstdarg>
#include <cstdio>

// Shared by every capture, so only one may live at a time: a second would overwrite the handler
// saved here.
static log_handler_t previousHandler = nullptr;
static void *previousParam = nullptr;

static void captureLine(int level, const char *format, va_list args, void *param)
{
	char text[8192];
	std::vsnprintf(text, sizeof(text), format, args);
	auto *log = static_cast<LogCapture *>(param);
	// Stored first, so onLine already finds it in lines.
	log->lines.push_back({level, text});
	if (log->onLine)
		log->onLine(log->lines.back());
}

LogCapture::LogCapture()
{
	base_get_log_handler(&previousHandler, &previousParam);
	base_set_log_handler(captureLine, this);
}

LogCapture::~LogCapture()
{
	base_set_log_handler(previousHandler, previousParam);
}

std::vector<std::string> LogCapture::texts() const
{
	std::vector<std::string> result;
	for (const LogLine &line : lines)
		result.push_back(line.text);
	return result;
}

std::string pointerText(const void *pointer)
{
	char text[64];
	std::snprintf(text, sizeof(text), "%p", pointer);
	return text;
}
