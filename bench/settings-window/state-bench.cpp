// What keeping the rows' states current costs OBS's UI thread while the settings window is open: this thread's CPU
// time over two seconds of its event loop with the window open on a loadout of 200 programs that really run,
// launched through the launcher, against the same window over the same programs without states (its state watch
// taken away once it has painted, so its rows keep the states they first showed).
#include "settings-window-benchmarks.hpp"
#include "window-driver.hpp"

#include "support/helper-processes.hpp"
#include "support/program-folders.hpp"
#include "support/side-by-side.hpp"

#include "config/config.hpp"
#include "launch/launch.hpp"
#include "launch/program-state.hpp"
#include "ui/program-state-text.hpp"
#include "ui/settings-window-pointer.hpp"
#include "ui/settings-widget.hpp"
#include "ui/state-watch.hpp"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QListWidget>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <string>
#include <vector>

static const char runningLoadout[] = "running";
constexpr int runningPrograms = 200;
// Two of the watch's one-second looks fall into each measurement.
constexpr int measuredMs = 2000;
constexpr std::chrono::milliseconds helperLimit(10000);

static std::vector<std::string> programNames;

static double threadCpuSeconds()
{
	timespec time = {};
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
	return time.tv_sec + time.tv_nsec / 1e9;
}

// The CPU seconds this thread spends per second of its event loop: the share of a core.
static double cpuShareOfEventLoop()
{
	const double before = threadCpuSeconds();
	QEventLoop loop;
	QTimer::singleShot(measuredMs, &loop, &QEventLoop::quit);
	loop.exec();
	return (threadCpuSeconds() - before) * 1000 / measuredMs;
}

// Whether every row shows its program running, as the launcher tracks it.
static bool rowsShowRunning()
{
	const Loadout *loadout = Config::instance().findLoadout(runningLoadout);
	const QListWidget *list = settingsWindow->findChild<QListWidget *>();
	if (!loadout || !list || list->count() != runningPrograms)
		return false;
	for (int index = 0; index < list->count(); index++) {
		const EntryStatus status = entryStatuses(*loadout).at(static_cast<std::size_t>(index));
		const QWidget *row = list->itemWidget(list->item(index));
		if (status.state != ProgramState::Running || !row)
			return false;
		bool shown = false;
		for (const QLabel *label : row->findChildren<QLabel *>())
			shown = shown || label->text() == programStateText(status);
		if (!shown)
			return false;
	}
	return true;
}

static double whileOpen(bool withStates)
{
	if (!openUntilPainted())
		return -1;
	StateWatch *watch = settingsWindow->findChild<StateWatch *>();
	bool ready = watch && rowsShowRunning();
	if (ready && !withStates)
		delete watch;
	const double share = ready ? cpuShareOfEventLoop() : -1;
	ready = ready && rowsShowRunning();
	const bool closed = closeWindow();
	return ready && closed ? share : -1;
}

// Ends what the launcher started and waits until it is gone; false when something is left.
static bool endLaunched()
{
	const std::vector<pid_t> ids = processesNamed(programNames);
	closeLaunchedPrograms();
	const bool gone = waitUntilGone(ids, helperLimit);
	QCoreApplication::processEvents();
	return gone && ids.size() == programNames.size();
}

// The manual time is CPU seconds per second of the event loop, so 0.01 s is 1% of a core.
static void statesWhileOpen(benchmark::State &state)
{
	Config::instance().currentLoadout = runningLoadout;
	if (!launchLoadout(runningLoadout) || !waitUntilAllNamed(programNames, helperLimit)) {
		endLaunched();
		state.SkipWithError("the loadout's programs did not all start");
		return;
	}
	QCoreApplication::processEvents();
	sideBySide(state, {{"", [] { return whileOpen(true); }}, {"stateless_ms", [] { return whileOpen(false); }}});
	if (!endLaunched())
		state.SkipWithError("the loadout's programs did not all end");
}

bool registerStateBenchmarks(ProgramFolders &folders)
{
	Loadout loadout(runningLoadout);
	for (int i = 0; i < runningPrograms; i++) {
		loadout.programs.push_back(folders.add(SLEEPER_FILE, programName("qmb-shown-", i)));
		if (loadout.programs.back().path.empty())
			return false;
		programNames.push_back(loadout.programs.back().executable);
	}
	Config::instance().loadouts.push_back(loadout);
	benchmark::RegisterBenchmark(("settings-window-states/" + std::to_string(runningPrograms)).c_str(),
				     statesWhileOpen)
		->UseManualTime()
		->Iterations(3)
		->Unit(benchmark::kMillisecond);
	return true;
}
