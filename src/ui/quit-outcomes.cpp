/*
 * Records the latest quit and tells listeners when it begins and when its programs have ended.
 * Both quit functions go through follow(), which watches state changes only while something is
 * still ending.
 */
#include "quit-outcomes.hpp"

#include "launch-outcomes.hpp"
#include "launch/launch.hpp"

#include <map>

namespace {

struct Quits {
	std::optional<QuitOutcome> last;
	std::map<int, std::function<void(const QuitOutcome &)>> listeners;
	int lastListener = 0;
	int stateListener = 0;
};

Quits quits;

void tell()
{
	// A copy: a listener may add or remove listeners.
	const auto listeners = quits.listeners;
	// Both checks are made before each call, as an earlier listener may have removed this one or
	// cleared the last quit.
	for (const auto &[id, listener] : listeners) {
		if (quits.listeners.count(id) && quits.last)
			listener(*quits.last);
	}
}

void lookAtEnding()
{
	if (!quits.last || quits.last->ended || programsBeingEnded())
		return;
	quits.last->ended = true;
	removeStateChangeListener(quits.stateListener);
	quits.stateListener = 0;
	tell();
}

std::size_t follow(std::size_t count)
{
	const std::optional<LaunchOutcome> launch = lastLaunchOutcome();
	const std::uint64_t id = quits.last ? quits.last->quitId + 1 : 1;
	// A quit with nothing to end is recorded as ended at once, so listeners hear of it a single
	// time.
	quits.last = QuitOutcome{id, launch ? launch->summary.launchId : 0, count, count == 0 || !programsBeingEnded()};
	// A quit begun while another is still ending replaces it and reuses the state listener already
	// registered.
	if (!quits.last->ended && !quits.stateListener)
		quits.stateListener = addStateChangeListener(lookAtEnding);
	tell();
	return count;
}

} // namespace

std::size_t quitLaunchedPrograms()
{
	// Counted before the close, while these programs are still to be ended.
	const std::size_t count = programsToClose();
	closeLaunchedPrograms();
	return follow(count);
}

std::size_t quitProgramsLaunchedBy(std::uint64_t launchTag)
{
	return follow(closeProgramsLaunchedBy(launchTag));
}

int addQuitOutcomeListener(std::function<void(const QuitOutcome &outcome)> listener)
{
	// Ids start at 1 and are not reused until stopFollowingQuits() resets the counter.
	quits.listeners[++quits.lastListener] = std::move(listener);
	return quits.lastListener;
}

void removeQuitOutcomeListener(int id)
{
	quits.listeners.erase(id);
}

std::optional<QuitOutcome> lastQuitOutcome()
{
	return quits.last;
}

void stopFollowingQuits()
{
	if (quits.stateListener)
		removeStateChangeListener(quits.stateListener);
	quits = Quits();
}
