// The launcher's and the closer's figures against the operating system's own cost, measured side by side with real
// processes.
#include "bench-programs.hpp"
#include "process-benchmarks.hpp"

#include "launch/launch.hpp"
#include "launch/process-closer.hpp"
#include "launch/registry.hpp"
#include "support/format-only-log.hpp"
#include "support/helper-processes.hpp"
#include "support/program-folders.hpp"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdio>

const char absentName[] = "qmb-absent";

std::vector<pid_t> registeredIds()
{
	std::vector<pid_t> ids;
	for (platform::ProcessHandle handle : registry().launchedProcesses)
		ids.push_back(static_cast<pid_t>(platform::processId(handle)));
	return ids;
}

void settleEventLoop()
{
	QCoreApplication::processEvents();
}

int main(int argc, char **argv)
{
	if (!becomeSubreaper()) {
		std::perror("prctl(PR_SET_CHILD_SUBREAPER)");
		return 1;
	}
	// The backend watches its children on the host's event loop, as it does inside OBS.
	QCoreApplication application(argc, argv);
	useFormatOnlyLog();
	openRegistry();
	ProgramFolders folders;
	if (!folders.created() || !prepareBenchPrograms(folders)) {
		std::fprintf(stderr, "could not prepare the helper programs\n");
		return 1;
	}

	registerRunningCheckBenchmarks();
	registerLaunchBenchmarks();
	registerCloseBenchmarks();
	registerStateTrackingBenchmarks();
	registerSupervisionBenchmarks();
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	closeLaunchedPrograms();
	closeRegistry();
	return 0;
}
