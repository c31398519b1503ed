#pragma once

// The registry kept across runs, private to launch/: written through the store whenever it changes.
#include "platform/platform.hpp"

// A process joins the registry and is recorded at once: the executable the system reports for it is noted now, and
// looked at again while the process settles (a script that hands over to its program by exec changes it then), each
// change written at once.
void noteRegistered(platform::ProcessHandle handle);

// Writes the registry through the store, with the records of other instances that still run, once the store's lock
// is had; nothing without a store.
void saveLaunchedState();
// The state look: writes the registry when what a running program has started (the members of its session, or its
// descendants) is no longer what was last recorded, so that a launcher that exits while OBS is down leaves them
// recorded.
void lookAtLaunchersMembers();
// While one lives, the registry's changes are written once, when the last one ends: a loadout's launch rewrites the
// file once, not once per program, and adds each program it starts to the store's journal as it starts.
class LaunchedStateBatch {
public:
	LaunchedStateBatch();
	~LaunchedStateBatch();
	LaunchedStateBatch(const LaunchedStateBatch &) = delete;
	LaunchedStateBatch &operator=(const LaunchedStateBatch &) = delete;
};

// The unload's last write, before the programs left running are let go: with what each of them has started, for one
// that ends before the next run. No event loop runs then: a lock another instance holds is waited for here.
void saveLaunchedStateForNextRun();
// Drops the store: the unload releases what is still registered without its records going.
void stopKeepingLaunchedState();
