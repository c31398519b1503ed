#pragma once

// Where OBS handles an interrupt (SIGINT on Linux) by ending itself. OBS 29 does that from inside its signal handler,
// on whichever thread the signal finds and over whatever that thread was doing: a thread inside a lock (the log's
// clock, the heap, the plug-in's own) deadlocks, the plug-in's work is run over, and its exit runs off the UI thread.
// Windows has no such handler.

// From module load to unload, the host's handler runs on the UI thread from its event loop instead: the signal only
// wakes the loop. Called on the UI thread; a host without a handler of its own is left as it is.
void deferInterruptsToEventLoop();
void restoreInterrupts();
// Whether this thread runs a handler of SIGINT now (one the plug-in could not defer).
bool insideInterruptHandler();
