#pragma once

// Test stand-in for the part of libobs's util/base.h that the launcher and closer use: there is no Windows libobs
// on the machines that cross-build the Win32 layer. Same names, values and signatures as libobs.

#include <cstdarg>

enum {
	LOG_ERROR = 100,
	LOG_WARNING = 200,
	LOG_INFO = 300,
	LOG_DEBUG = 400,
};

extern "C" {

typedef void (*log_handler_t)(int lvl, const char *msg, va_list args, void *p);

void base_get_log_handler(log_handler_t *handler, void **param);
void base_set_log_handler(log_handler_t handler, void *param);
void blog(int log_level, const char *format, ...) __attribute__((__format__(__printf__, 2, 3)));
}
