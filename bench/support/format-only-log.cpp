/*
 * Formats libobs log lines into a stack buffer, cutting them at 4095 characters.
 */
#include "format-only-log.hpp"

#include <util/base.h>

#include <cstdarg>
#include <cstdio>

static void formatOnly(int, const char *format, va_list args, void *)
{
	char text[4096];
	std::vsnprintf(text, sizeof(text), format, args);
}

void useFormatOnlyLog()
{
	base_set_log_handler(formatOnly, nullptr);
}
