/*
 * Puts a handler in front of the current log handler, pairs each line with look's answer, and puts
 * the old one back on destruction.
 */
#include "log-witness.hpp"

#include <util/base.h>

#include <cstdarg>
#include <cstdio>

// Shared by the whole file, so only one witness may live at a time.
static log_handler_t previousHandler = nullptr;
static void *previousParam = nullptr;

static void witnessLine(int level, const char *format, va_list args, void *param)
{
	// Formatting uses up a va_list, and the previous handler still needs args.
	va_list copy;
	va_copy(copy, args);
	char text[8192];
	std::vsnprintf(text, sizeof(text), format, copy);
	va_end(copy);
	auto *witness = static_cast<LogWitness *>(param);
	witness->seen.push_back({text, witness->look()});
	previousHandler(level, format, args, previousParam);
}

LogWitness::LogWitness(std::function<std::string()> lookAt) : look(std::move(lookAt))
{
	base_get_log_handler(&previousHandler, &previousParam);
	base_set_log_handler(witnessLine, this);
}

LogWitness::~LogWitness()
{
	base_set_log_handler(previousHandler, previousParam);
}

std::string LogWitness::when(const std::string &line) const
{
	// A line logged twice gives its first answer.
	for (const Seen &entry : seen) {
		if (entry.line == line)
			return entry.then;
	}
	return {};
}
