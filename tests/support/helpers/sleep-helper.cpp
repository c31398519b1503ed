// Sleeps until a signal ends it; its name is longer than the 15 characters the kernel keeps as a process's comm.
#include <unistd.h>

int main()
{
	// No helper outlives a failed test by long.
	alarm(120);
	for (;;)
		pause();
}
