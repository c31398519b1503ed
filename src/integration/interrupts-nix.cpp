#include "interrupts.hpp"

#include <pthread.h>
#include <signal.h>

// A handler installed with signal() or without SA_NODEFER runs with its signal blocked: OBS 29's does. Nothing else of
// OBS blocks SIGINT on the threads that call the plug-in.
bool insideInterruptHandler()
{
	sigset_t blocked;
	sigemptyset(&blocked);
	return pthread_sigmask(SIG_BLOCK, nullptr, &blocked) == 0 && sigismember(&blocked, SIGINT) == 1;
}

void keepInterruptsFromThisThread()
{
	thread_local bool kept = false;
	if (kept)
		return;
	sigset_t interrupt;
	sigemptyset(&interrupt);
	sigaddset(&interrupt, SIGINT);
	kept = pthread_sigmask(SIG_BLOCK, &interrupt, nullptr) == 0;
}
