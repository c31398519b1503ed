#include "launch-outcomes.hpp"

#include "launch/launch.hpp"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <set>

namespace {

using Count = LaunchSummary::Count;

// How long after its last start a launch is looked at: longer than the at-once window of the program states and than
// a desktop opener takes to fail.
constexpr std::chrono::seconds settleTime{5};
// Launches older than these are no longer followed.
constexpr std::size_t followedAtMost = 32;

struct Followed {
	LaunchOutcome outcome;
	// The entries counted waiting whose start has been heard of, by their place.
	std::set<std::size_t> fired;
	std::unique_ptr<QTimer> settle;
};

struct Outcomes {
	std::map<std::uint64_t, Followed> followed;
	std::optional<LaunchOutcome> last;
	std::map<int, std::function<void(const LaunchOutcome &)>> listeners;
	int lastListener = 0;
	int stateListener = 0;
	int eventListener = 0;
};

std::unique_ptr<Outcomes> outcomes;

void tell(const LaunchOutcome &outcome)
{
	if (!outcomes->last || outcomes->last->summary.launchId <= outcome.summary.launchId)
		outcomes->last = outcome;
	// A copy: a listener may add or remove listeners.
	const auto listeners = outcomes->listeners;
	for (const auto &[id, listener] : listeners) {
		if (outcomes && outcomes->listeners.count(id))
			listener(outcome);
	}
}

void addCount(LaunchSummary &summary, Count count)
{
	switch (count) {
	case Count::Started:
		summary.started++;
		break;
	case Count::AlreadyRunning:
		summary.alreadyRunning++;
		break;
	case Count::Failed:
		summary.failed++;
		break;
	case Count::Waiting:
		summary.waiting++;
		break;
	case Count::Disabled:
		summary.disabled++;
		break;
	}
}

// Counts the launch anew from what its entries are doing now. A waiting start that was dropped (Stop, "Quit Apps", the
// entry removed) is counted nowhere.
LaunchSummary recount(const Followed &launch, const LaunchSummary &before)
{
	const Loadout &loadout = launch.outcome.loadout;
	const std::vector<EntryStatus> statuses = entryStatuses(loadout);
	LaunchSummary now;
	now.found = before.found;
	now.launchId = before.launchId;
	for (const auto &[index, counted] : before.counted) {
		const EntryStatus &status = statuses[index];
		const ProgramEntry &entry = loadout.programs[index];
		std::optional<Count> count = counted;
		std::string reason;
		if (counted == Count::Started && status.state == ProgramState::Failed) {
			count = Count::Failed;
			reason = status.reason;
		} else if (counted == Count::Failed) {
			const auto failure = std::find_if(before.failures.begin(), before.failures.end(),
							  [&entry](const LaunchSummary::Failure &candidate) {
								  return candidate.name == entry.shownName();
							  });
			reason = failure != before.failures.end() ? failure->reason : status.reason;
		} else if (counted == Count::Waiting && status.state != ProgramState::Waiting &&
			   !documentOpening(loadout, entry)) {
			if (status.state == ProgramState::Failed) {
				count = Count::Failed;
				reason = status.reason;
			} else if (launch.fired.count(index) || status.state == ProgramState::Opened) {
				count = Count::Started;
			} else if (status.state == ProgramState::RunningNotOurs ||
				   status.state == ProgramState::Running || status.state == ProgramState::Stopping) {
				// Found running when its turn came: by its name, or started before or for another
				// loadout.
				count = Count::AlreadyRunning;
			} else {
				count.reset();
			}
		}
		if (!count)
			continue;
		now.counted.push_back({index, *count});
		addCount(now, *count);
		if (*count == Count::Failed)
			now.failures.push_back({entry.shownName(), 0, reason});
	}
	return now;
}

bool sameCounts(const LaunchSummary &one, const LaunchSummary &other)
{
	if (one.counted != other.counted || one.failures.size() != other.failures.size())
		return false;
	for (std::size_t index = 0; index < one.failures.size(); index++) {
		if (one.failures[index].name != other.failures[index].name ||
		    one.failures[index].reason != other.failures[index].reason)
			return false;
	}
	return true;
}

bool waits(const LaunchSummary &summary)
{
	return summary.waiting > 0;
}

void restartSettling(Followed &launch)
{
	launch.settle->start(std::chrono::milliseconds(settleTime).count());
}

void lookAgain()
{
	if (!outcomes)
		return;
	std::vector<LaunchOutcome> changed;
	for (auto &[id, launch] : outcomes->followed) {
		const LaunchSummary now = recount(launch, launch.outcome.summary);
		if (sameCounts(now, launch.outcome.summary))
			continue;
		launch.outcome.summary = now;
		changed.push_back(launch.outcome);
	}
	for (const LaunchOutcome &outcome : changed) {
		if (outcomes)
			tell(outcome);
	}
}

void settled(std::uint64_t launchId)
{
	lookAgain();
	if (!outcomes)
		return;
	const auto found = outcomes->followed.find(launchId);
	if (found == outcomes->followed.end())
		return;
	if (waits(found->second.outcome.summary))
		restartSettling(found->second);
	else
		outcomes->followed.erase(found);
}

void onLaunched(const Loadout &loadout, const LaunchSummary &summary)
{
	if (!outcomes)
		return;
	while (outcomes->followed.size() >= followedAtMost)
		outcomes->followed.erase(outcomes->followed.begin());
	Followed &launch = outcomes->followed[summary.launchId];
	launch.outcome = {loadout, summary};
	launch.settle = std::make_unique<QTimer>();
	launch.settle->setSingleShot(true);
	const std::uint64_t id = summary.launchId;
	QObject::connect(launch.settle.get(), &QTimer::timeout, [id] { settled(id); });
	restartSettling(launch);
	tell(launch.outcome);
}

// A waiting entry's start is heard of here even when its program is gone again by the time the states are looked at.
void onProgramEvent(const ProgramEvent &event)
{
	if (!outcomes || event.kind != ProgramEvent::Started)
		return;
	for (auto &[id, launch] : outcomes->followed) {
		if (launch.outcome.loadout.name != event.loadout)
			continue;
		// The waiting entry of the event's place, or else the first of its command: a start that was due
		// announces the saved loadout's place, which an unsaved copy launched from the window may not share.
		std::optional<std::size_t> started;
		for (const auto &[index, counted] : launch.outcome.summary.counted) {
			const ProgramEntry &entry = launch.outcome.loadout.programs[index];
			if (counted != Count::Waiting || entry.path != event.path ||
			    entry.executable != event.executable || entry.arguments != event.arguments)
				continue;
			if (!started || index == event.index)
				started = index;
		}
		if (started) {
			launch.fired.insert(*started);
			restartSettling(launch);
		}
	}
}

} // namespace

void followLaunchOutcomes()
{
	if (outcomes)
		return;
	outcomes = std::make_unique<Outcomes>();
	observeLaunches(onLaunched);
	outcomes->stateListener = addStateChangeListener(lookAgain);
	outcomes->eventListener = addProgramEventListener(onProgramEvent);
}

void stopFollowingLaunchOutcomes()
{
	if (!outcomes)
		return;
	observeLaunches({});
	removeStateChangeListener(outcomes->stateListener);
	removeProgramEventListener(outcomes->eventListener);
	outcomes.reset();
}

int addLaunchOutcomeListener(std::function<void(const LaunchOutcome &outcome)> listener)
{
	followLaunchOutcomes();
	outcomes->listeners[++outcomes->lastListener] = std::move(listener);
	return outcomes->lastListener;
}

void removeLaunchOutcomeListener(int id)
{
	if (outcomes)
		outcomes->listeners.erase(id);
}

std::optional<LaunchOutcome> launchOutcome(std::uint64_t launchId)
{
	if (!outcomes)
		return std::nullopt;
	const auto found = outcomes->followed.find(launchId);
	if (found != outcomes->followed.end())
		return found->second.outcome;
	if (outcomes->last && outcomes->last->summary.launchId == launchId)
		return outcomes->last;
	return std::nullopt;
}

std::optional<LaunchOutcome> lastLaunchOutcome()
{
	return outcomes ? outcomes->last : std::nullopt;
}
