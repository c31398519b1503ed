#include "waiting-starts.hpp"
#include "launch.hpp"
#include "process-closer.hpp"
#include "program-records.hpp"
#include "timers.hpp"

#include "config/config.hpp"
#include "config/log-text.hpp"

#include <util/base.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

struct Waiting {
	timers::Id timer;
	std::uint64_t launchTag;
	timers::Clock::time_point due;
};

// By loadout and entry: the same program with the same arguments waits once.
std::map<std::string, Waiting> waiting;

std::string keyOf(const std::string &loadout, const ProgramEntry &entry)
{
	return loadout + '\n' + entry.path + '\n' + entry.executable + '\n' + entry.arguments;
}

} // namespace

void startAfterDelay(const std::string &loadout, std::size_t index, const ProgramEntry &entry, std::uint64_t launchTag)
{
	const std::string key = keyOf(loadout, entry);
	if (waiting.count(key))
		return;
	const auto delay = std::chrono::milliseconds(std::llround(entry.delay * 1000));
	waiting[key].launchTag = launchTag;
	waiting[key].due = timers::now() + delay;
	waiting[key].timer = timers::schedule(delay, [key, loadout, index, entry, launchTag] {
		waiting.erase(key);
		if (!launchProgramTagged(EntryRef::of(loadout, index, entry), entry, launchTag))
			blog(LOG_WARNING, "Failed to launch program: %s/%s", logText(entry.path).c_str(),
			     logText(entry.executable).c_str());
	});
	stateChanged();
}

std::optional<double> secondsToStart(const std::string &loadout, const ProgramEntry &entry)
{
	const auto found = waiting.find(keyOf(loadout, entry));
	if (found == waiting.end())
		return std::nullopt;
	const std::chrono::duration<double> left = found->second.due - timers::now();
	return std::max(left.count(), 0.0);
}

void cancelWaitingStarts()
{
	for (const auto &start : waiting)
		timers::cancel(start.second.timer);
	if (!waiting.empty())
		stateChanged();
	waiting.clear();
}

void cancelWaitingStartsOf(std::uint64_t launchTag)
{
	for (auto start = waiting.begin(); start != waiting.end();) {
		if (start->second.launchTag == launchTag) {
			timers::cancel(start->second.timer);
			start = waiting.erase(start);
			stateChanged();
		} else {
			++start;
		}
	}
}
