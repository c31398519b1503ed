#include "util/base.h"

#include <cstdio>

// Without a handler a line goes to standard error, so that a failing test shows what the code logged.
static void printLine(int, const char *format, va_list args, void *)
{
	std::vfprintf(stderr, format, args);
	std::fputc('\n', stderr);
}

static log_handler_t handler = printLine;
static void *handlerParam = nullptr;

void base_get_log_handler(log_handler_t *current, void **param)
{
	*current = handler;
	*param = handlerParam;
}

void base_set_log_handler(log_handler_t replacement, void *param)
{
	handler = replacement ? replacement : printLine;
	handlerParam = param;
}

void blog(int log_level, const char *format, ...)
{
	va_list args;
	va_start(args, format);
	handler(log_level, format, args, handlerParam);
	va_end(args);
}
