// The settings window's figures, offscreen. With --screenshot=FILE it also saves the window on the large loadout of
// the openings, for looking at.
#include "settings-window-benchmarks.hpp"
#include "window-driver.hpp"

#include "launch/launch.hpp"
#include "support/format-only-log.hpp"
#include "support/program-folders.hpp"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

// The value of --screenshot=FILE, taken out of the arguments wherever it stands among Google Benchmark's; or null.
static const char *takeScreenshotOption(int &argc, char **argv)
{
	static const char option[] = "--screenshot=";
	for (int i = 1; i < argc; i++) {
		if (std::strncmp(argv[i], option, sizeof(option) - 1) != 0)
			continue;
		const char *file = argv[i] + sizeof(option) - 1;
		std::copy(argv + i + 1, argv + argc + 1, argv + i);
		argc--;
		return file;
	}
	return nullptr;
}

int main(int argc, char **argv)
{
	const char *screenshot = takeScreenshotOption(argc, argv);
	if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
		qputenv("QT_QPA_PLATFORM", "offscreen");
	QApplication application(argc, argv);
	useFormatOnlyLog();
	watchFirstPaints(application);
	openRegistry();

	ProgramFolders folders;
	registerOpeningBenchmarks();
	if (!folders.created() || !registerStateBenchmarks(folders)) {
		std::fprintf(stderr, "could not prepare the helper programs\n");
		return 1;
	}
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();

	const bool saved = !screenshot || saveOpeningScreenshot(screenshot);
	if (!saved)
		std::fprintf(stderr, "could not save the screenshot to %s\n", screenshot);
	closeRegistry();
	return saved ? 0 : 1;
}
