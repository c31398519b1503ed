#include "failure-reasons.hpp"
#include "platform.hpp"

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

std::string exitedAtOnceReason(int status)
{
	return "exited at once with code " + std::to_string(status);
}
