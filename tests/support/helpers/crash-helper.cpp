// Crashes at once, without leaving a core file behind.
#include <sys/prctl.h>
#include <sys/resource.h>

#include <cstdlib>

int main()
{
	prctl(PR_SET_DUMPABLE, 0);
	const rlimit none = {0, 0};
	setrlimit(RLIMIT_CORE, &none);
	std::abort();
}
