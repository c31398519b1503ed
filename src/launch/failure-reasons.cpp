#include "failure-reasons.hpp"
#include "platform/platform.hpp"

#include <cstdio>

static std::string errorNumber(int error)
{
	return "error " + std::to_string(error);
}

std::string startFailureReason(int error)
{
	const char *words = platform::errorReason(error);
	return words ? words : errorNumber(error);
}

// xdg-open's statuses: 2 a file that does not exist, 3 no tool or application for it.
std::string openerFailureReason(int status)
{
	if (status == 2)
		return "file not found";
	if (status == 3)
		return "no application opens this file";
	return errorNumber(status);
}

std::string exitedAtOnceReason(std::int64_t status, const std::string &lastLine)
{
	std::string code;
	if (status < 0x80000000) {
		code = std::to_string(status);
	} else {
		char hex[24];
		std::snprintf(hex, sizeof(hex), "0x%08llX", static_cast<unsigned long long>(status));
		code = hex;
	}
	const std::string reason = "exited at once with code " + code;
	return lastLine.empty() ? reason : reason + ": " + lastLine;
}
