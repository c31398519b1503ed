/*
 * Tells program events to their listeners at once, within the caller's call, and gathers state
 * changes into one zero-delay timer, whose nonzero id in the registry marks a notice as due. Both
 * kinds of listener draw their ids from one counter.
 */
#include "state-events.hpp"
#include "registry.hpp"
#include "platform/timers.hpp"

#include <utility>

void announceProgramEvent(const ProgramEvent &event)
{
	// A copy: a listener may remove itself.
	const auto listeners = registry().events.eventListeners;
	for (const auto &listener : listeners)
		listener.second(event);
	stateChanged();
}

void stateChanged()
{
	StateEvents &events = registry().events;
	if (events.changeListeners.empty() || events.changeNotice != 0)
		return;
	// Once, after whatever is under way has finished: a launch of many entries is one change.
	events.changeNotice = timers::schedule(std::chrono::milliseconds(0), [] {
		StateEvents &due = registry().events;
		// Cleared before the listeners run, so that a change one of them makes schedules a new
		// notice instead of being taken for part of this one.
		due.changeNotice = 0;
		const auto listeners = due.changeListeners;
		for (const auto &listener : listeners)
			listener.second();
	});
}

void cancelStateNotice()
{
	StateEvents &events = registry().events;
	timers::cancel(events.changeNotice);
	events.changeNotice = 0;
}

int addProgramEventListener(std::function<void(const ProgramEvent &event)> listener)
{
	StateEvents &events = registry().events;
	events.eventListeners[++events.lastListener] = std::move(listener);
	return events.lastListener;
}

void removeProgramEventListener(int id)
{
	registry().events.eventListeners.erase(id);
}

int addStateChangeListener(std::function<void()> listener)
{
	StateEvents &events = registry().events;
	events.changeListeners[++events.lastListener] = std::move(listener);
	return events.lastListener;
}

void removeStateChangeListener(int id)
{
	StateEvents &events = registry().events;
	events.changeListeners.erase(id);
	// Once the last listener has gone, a notice still due has no one to tell.
	if (events.changeListeners.empty())
		cancelStateNotice();
}
