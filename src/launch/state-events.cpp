#include "state-events.hpp"
#include "platform/timers.hpp"

#include <map>
#include <utility>

namespace {

std::map<int, std::function<void(const ProgramEvent &)>> eventListeners;
std::map<int, std::function<void()>> changeListeners;
int lastListener = 0;
timers::Id changeNotice = 0;

} // namespace

void announceProgramEvent(const ProgramEvent &event)
{
	// A copy: a listener may remove itself.
	const auto listeners = eventListeners;
	for (const auto &listener : listeners)
		listener.second(event);
	stateChanged();
}

void stateChanged()
{
	if (changeListeners.empty() || changeNotice != 0)
		return;
	// Once, after whatever is under way has finished: a launch of many entries is one change.
	changeNotice = timers::schedule(std::chrono::milliseconds(0), [] {
		changeNotice = 0;
		const auto listeners = changeListeners;
		for (const auto &listener : listeners)
			listener.second();
	});
}

void cancelStateNotice()
{
	timers::cancel(changeNotice);
	changeNotice = 0;
}

int addProgramEventListener(std::function<void(const ProgramEvent &event)> listener)
{
	eventListeners[++lastListener] = std::move(listener);
	return lastListener;
}

void removeProgramEventListener(int id)
{
	eventListeners.erase(id);
}

int addStateChangeListener(std::function<void()> listener)
{
	changeListeners[++lastListener] = std::move(listener);
	return lastListener;
}

void removeStateChangeListener(int id)
{
	changeListeners.erase(id);
	if (changeListeners.empty())
		cancelStateNotice();
}
