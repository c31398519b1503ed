#include "interrupts.hpp"

// OBS on Windows ends from its event loop, never from inside a signal handler.
void deferInterruptsToEventLoop() {}

void restoreInterrupts() {}

bool insideInterruptHandler()
{
	return false;
}
