#pragma once

// The registry kept across runs, private to launch/: written through the store whenever it changes.

// Writes the registry through the store, with the records of other instances that still run; nothing without a
// store.
void saveLaunchedState();
// The unload's last write, before the programs left running are let go: with what each of them has started, for one
// that ends before the next run.
void saveLaunchedStateForNextRun();
// Drops the store: the unload releases what is still registered without its records going.
void stopKeepingLaunchedState();
