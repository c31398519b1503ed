/* Becomes a tree of BENCH_TREE_PROCESSES processes, itself included: it starts the others as sleeping children. */
#include <stdlib.h>
#include <unistd.h>

int main(void)
{
	const char *size = getenv("BENCH_TREE_PROCESSES");
	const int processes = size ? atoi(size) : 1;
	for (int i = 1; i < processes; i++) {
		const pid_t child = fork();
		if (child < 0)
			return 1;
		if (child == 0)
			break;
	}
	for (;;)
		pause();
}
