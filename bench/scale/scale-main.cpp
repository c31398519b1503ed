// The registry at scale with real processes, under the default limit of 1024 descriptors that OBS usually runs with.
#include "scale-programs.hpp"

#include "launch/launch.hpp"
#include "support/format-only-log.hpp"
#include "support/helper-processes.hpp"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>

void registerScaleBenchmarks();

int main(int argc, char **argv)
{
	if (!becomeSubreaper()) {
		std::perror("prctl(PR_SET_CHILD_SUBREAPER)");
		return 1;
	}
	rlimit limit;
	if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
		std::perror("getrlimit");
		return 1;
	}
	// Only the soft limit changes; if the hard limit is below 1024, setrlimit fails and the run
	// ends here.
	limit.rlim_cur = 1024;
	if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
		std::perror("setrlimit");
		return 1;
	}
	QCoreApplication application(argc, argv);
	useFormatOnlyLog();
	// The registry is opened before prepareScalePrograms, which attaches the store and the log
	// folder to it.
	openRegistry();
	ProgramFolders folders;
	if (!folders.created() || !prepareScalePrograms(folders)) {
		std::fprintf(stderr, "could not prepare the helper programs\n");
		return 1;
	}
	registerScaleBenchmarks();
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	closeLaunchedPrograms();
	// The folders object is destroyed on return, so the registry is closed while the folder of its
	// launched.json still belongs to this run.
	closeRegistry();
	return 0;
}
