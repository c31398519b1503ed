// A harmless stand-in for a streamer's program in the demo loadout: it says that it runs, waits for SIGTERM (or
// SIGINT) and says that it ends. SIGTERM is taken synchronously, so the line is always written. One left behind by
// an interrupted demo ends by itself after a few minutes.
#define _POSIX_C_SOURCE 200809L
#include <libgen.h>
#include <signal.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

enum { lifetimeSeconds = 300 };

int main(int argc, char **argv)
{
	(void)argc;
	const char *name = basename(argv[0]);
	sigset_t ending;
	sigemptyset(&ending);
	sigaddset(&ending, SIGTERM);
	sigaddset(&ending, SIGINT);
	sigprocmask(SIG_BLOCK, &ending, NULL);

	printf("%s: running as process %d until SIGTERM\n", name, (int)getpid());
	fflush(stdout);
	const struct timespec lifetime = {lifetimeSeconds, 0};
	const int received = sigtimedwait(&ending, NULL, &lifetime);
	if (received < 0)
		printf("%s: ending by itself after %d s\n", name, lifetimeSeconds);
	else
		printf("%s: ending on %s\n", name, received == SIGTERM ? "SIGTERM" : "SIGINT");
	return 0;
}
