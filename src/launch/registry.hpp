#pragma once

// The one owner of what launching keeps between calls: a record for every process it started or is ending, and the
// parts that keep the rest, each of its own file (what each entry's last start came to, the starts still waiting, the
// openers watched, the store across runs, the output logs, the listeners). It lives from the module's load to its
// unload; its destruction is the unload's shutdown, in one sequence.
#include "end-watch.hpp"
#include "launched-state.hpp"
#include "opener-watch.hpp"
#include "output-log.hpp"
#include "program-records.hpp"
#include "state-events.hpp"
#include "waiting-starts.hpp"
#include "ready-waits.hpp"
#include "registry-lifetime.hpp"
#include "restart-after-end.hpp"
#include "platform/platform.hpp"
#include "platform/timers.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct Loadout;
struct LaunchSummary;

// Registered: in launchedProcesses. Ending: told to end and watched until it has gone. Forced: its grace period was
// over, it was forced, and it is given up on when its deadline passes.
enum class Phase { running, ending, forced };

struct LaunchedProcess {
	platform::ProcessHandle handle = nullptr;
	platform::ProcessId id = 0;
	// In the system's units (platform::startTime), and on the host's clock for the exit-at-once check.
	std::uint64_t started = 0;
	timers::Clock::time_point startedAt{};
	// The entry it was started for; none for a process of no entry (a descendant being ended, the tests' own).
	std::optional<EntryRef> entry;
	Phase phase = Phase::running;
	// The end of the grace period, or once forced the moment to give up; none until its close has told every other.
	std::optional<timers::Clock::time_point> deadline;
	bool keepRunning = false;
	// The launch that started it; 0 for none.
	std::uint64_t launchTag = 0;
	// Kept only while a store is: the executable as last reported, which outlives the process's end, and until when
	// it may still change as the process settles (none: never noted).
	std::string executable;
	std::optional<timers::Clock::time_point> settles;
	// The members a running leader had at the last save, for the state look to tell when they change.
	std::optional<std::vector<LaunchedRecord::Member>> recordedMembers;
	// What an ended leader left, listed once, when its end is first seen.
	std::optional<std::vector<LaunchedRecord::Member>> leftBehind;
	// Ended, and what follows waits for the system to be asked ahead (asked-ahead.hpp); a drop of waiting starts
	// meanwhile ("Quit Apps", Stop, a quit-on-stop) drops its restart, which exists only then.
	bool endAsking = false;
	bool restartDropped = false;
};

class Registry {
public:
	Registry() = default;
	// The unload: the starts still waiting are dropped, what is still registered is written for the next run and
	// let go, the processes being ended are waited for, the openers decided, and the platform releases the event
	// loop.
	~Registry();
	Registry(const Registry &) = delete;
	Registry &operator=(const Registry &) = delete;

	// Handles of the processes the launcher started, in launch order, until they are closed or told to end.
	std::vector<platform::ProcessHandle> launchedProcesses;
	// By handle, from its registration, or its being told to end, until its handle is closed; an exit watch keeps
	// its own reference, so a handle closed first loses no event.
	std::map<platform::ProcessHandle, std::shared_ptr<LaunchedProcess>> records;

	// The record of that handle; null for none.
	LaunchedProcess *find(platform::ProcessHandle handle);
	// The record of that handle, made for a process of no entry when there is none.
	LaunchedProcess &recordFor(platform::ProcessHandle handle);

	EntryOutcomes outcomes;
	Endings endings;
	WaitingStarts waiting;
	ReadyWaits ready;
	RestartSeriesByEntry restarts;
	OpenerWatches openers;
	SavedLaunches saved;
	OutputLogs outputLogs;
	StateEvents events;
	// Told of every launch as it returns, and the number of the last one.
	std::function<void(const Loadout &, const LaunchSummary &)> launchObserver;
	std::uint64_t lastLaunch = 0;
};
