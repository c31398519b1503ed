#pragma once

// What the launch side tells the rest of the plug-in as it happens: programs starting and exiting, and any change an
// entry's state depends on.
#include "platform/timers.hpp"

#include <cstddef>
#include <functional>
#include <map>
#include <string>

struct ProgramEvent {
	enum Kind { Started, Exited } kind;
	std::string loadout;
	std::size_t index;
	std::string name; // as the window shows it
	// For Exited: the entry starts again after a wait.
	bool restarting = false;
	// The entry's command, which tells it in a copy of its loadout where its place differs (an unsaved one).
	std::string path{};
	std::string executable{};
	std::string arguments{};
};

// Called on the UI thread as programs Quickmuster started start and exit; states change only then, or as starts wait,
// ends proceed and files come and go. Returns an id for removeProgramEventListener.
int addProgramEventListener(std::function<void(const ProgramEvent &event)> listener);
void removeProgramEventListener(int id);

// Called on the UI thread, once the event loop runs, after anything an entry's state depends on has changed (a start
// waiting, started, failed or opened, a program exiting, ends asked for); many changes at once are heard once. The
// file check is the exception: a file that comes or goes is seen when entryStatus is next asked.
int addStateChangeListener(std::function<void()> listener);
void removeStateChangeListener(int id);

// Something a state depends on has changed: the listeners hear of it once the event loop runs.
void stateChanged();
// A program Quickmuster started for that entry has started or exited: the event listeners hear of it now, the
// state-change listeners once the event loop runs.
void announceProgramEvent(const ProgramEvent &event);
// For the unload and the tests: drops a state-change notice still due.
void cancelStateNotice();

// The listeners and the notice still due, as the registry keeps them.
struct StateEvents {
	std::map<int, std::function<void(const ProgramEvent &)>> eventListeners;
	std::map<int, std::function<void()>> changeListeners;
	int lastListener = 0;
	timers::Id changeNotice = 0;
};
