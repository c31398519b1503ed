// A stand-in for a streamer's program in the launch tests. It appends "start NAME LEVEL PID PPID SID" to the file
// named by QUICKMUSTER_TEST_RECORD, starts a child that starts a grandchild when built with HELPER_DEPTH 2, and waits
// for SIGTERM. SIGTERM stays blocked and is only watched through a signalfd, so a process that was sent it shows it
// as pending until it exits: on waking, a parent can tell for certain whether its child was signalled first, and it
// records "term NAME LEVEL PID VERDICT" with the verdict "leaf", "child-first" or "child-not-signalled".
#define _GNU_SOURCE
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef HELPER_DEPTH
#define HELPER_DEPTH 0
#endif

// Long enough for any test, short enough that a helper a failed test left behind does not linger.
enum { lifetimeMs = 300000 };

static void record(const char *line)
{
	const char *path = getenv("QUICKMUSTER_TEST_RECORD");
	if (!path)
		return;
	int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
	if (fd < 0)
		return;
	// One write per line, so that lines of concurrent helpers never interleave.
	ssize_t written = write(fd, line, strlen(line));
	(void)written;
	close(fd);
}

static int termPending(pid_t pid)
{
	char path[64];
	snprintf(path, sizeof(path), "/proc/%d/status", (int)pid);
	FILE *file = fopen(path, "re");
	if (!file)
		return 0;
	char line[256];
	unsigned long long mask = 0;
	while (fgets(line, sizeof(line), file)) {
		if (sscanf(line, "ShdPnd: %llx", &mask) == 1)
			break;
	}
	fclose(file);
	return (mask >> (SIGTERM - 1)) & 1;
}

// The child was sent SIGTERM before this process woke up: it has ended, or the signal is still pending in it.
static int childSignalled(pid_t child)
{
	int status = 0;
	if (waitpid(child, &status, WNOHANG) == child)
		return 1;
	return termPending(child);
}

int main(int argc, char **argv)
{
	(void)argc;
	const char *slash = strrchr(argv[0], '/');
	const char *name = slash ? slash + 1 : argv[0];

	sigset_t term;
	sigemptyset(&term);
	sigaddset(&term, SIGTERM);
	sigprocmask(SIG_BLOCK, &term, NULL);

	int level = 0;
	pid_t child = 0;
	for (;;) {
		char line[512];
		snprintf(line, sizeof(line), "start %s %d %d %d %d\n", name, level, (int)getpid(), (int)getppid(),
			 (int)getsid(0));
		record(line);
		if (level >= HELPER_DEPTH)
			break;
		child = fork();
		if (child < 0)
			return 2;
		if (child > 0)
			break;
		level++;
	}

	struct pollfd watch = {signalfd(-1, &term, SFD_CLOEXEC), POLLIN, 0};
	if (watch.fd < 0)
		return 2;
	if (poll(&watch, 1, lifetimeMs) != 1)
		return 3;

	const char *verdict = child == 0 ? "leaf" : childSignalled(child) ? "child-first" : "child-not-signalled";
	char line[512];
	snprintf(line, sizeof(line), "term %s %d %d %s\n", name, level, (int)getpid(), verdict);
	record(line);
	return 0;
}
