/* Sleeps until a signal ends it: the stand-in for a launched program and for the machine's other processes. */
#include <unistd.h>

int main(void)
{
	for (;;)
		pause();
}
