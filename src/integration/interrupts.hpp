#pragma once

// Where OBS handles an interrupt (SIGINT on Linux) by ending itself. OBS 29 does that from inside its signal handler,
// on whichever thread the signal finds; Windows has no such handler.

// Whether this thread runs the interrupt's handler now.
bool insideInterruptHandler();
// Leaves interrupts to other threads of the process, for a thread that waits inside the plug-in for the UI thread.
void keepInterruptsFromThisThread();
