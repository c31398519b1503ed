/*
 * Decides whether an ended program starts again and after what wait, its only state being the
 * series the caller passes in.
 */
#include "restart-series.hpp"
#include "failure-reasons.hpp"

RestartPolicy restartPolicyOf(const std::string &key)
{
	if (key == "onFailure")
		return RestartPolicy::onFailure;
	if (key == "always")
		return RestartPolicy::always;
	return RestartPolicy::never;
}

bool endCallsForRestart(RestartPolicy policy, platform::ExitStatus status)
{
	switch (policy) {
	case RestartPolicy::always:
		return true;
	case RestartPolicy::onFailure:
		return status != 0;
	case RestartPolicy::never:
		break;
	}
	return false;
}

std::optional<RestartStep> nextRestart(std::optional<RestartSeries> &series, timers::Clock::time_point end)
{
	if (!series || end - series->firstEnd >= seriesWindow)
		series = RestartSeries{end, 0};
	if (series->restarts == restartsPerSeries) {
		series.reset();
		return std::nullopt;
	}
	const int restart = ++series->restarts;
	// The wait doubles with each restart: 1, 2, 4, 8, then 16 s for the fifth.
	return RestartStep{restart, std::chrono::seconds(1LL << (restart - 1))};
}

std::string givenUpReason()
{
	// The end that gives up follows the last restart, so five restarts make six ends.
	return endedTooOftenReason(restartsPerSeries + 1, static_cast<int>(seriesWindow.count()));
}
