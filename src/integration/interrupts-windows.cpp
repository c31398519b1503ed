#include "interrupts.hpp"

// OBS on Windows ends from its event loop, never from inside a signal handler.
bool insideInterruptHandler()
{
	return false;
}

void keepInterruptsFromThisThread() {}
