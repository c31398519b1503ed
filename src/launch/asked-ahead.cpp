/*
 * Hands a callback to platform::askAhead to run once the answers are in, or runs it before
 * returning when that call declines.
 */
#include "asked-ahead.hpp"
#include "registry-lifetime.hpp"
#include "platform/platform.hpp"

void whenAskedAhead(const std::vector<std::string> &files, std::function<void()> then)
{
	const auto answered = [then] {
		if (registryOpen())
			platform::lookAtStates(then);
	};
	if (!platform::askAhead(files, answered))
		then();
}
