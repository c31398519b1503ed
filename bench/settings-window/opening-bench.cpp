// Opening the settings window offscreen, from the menu action to its first paint, on loadouts of 50 and 200 programs
// against an empty loadout, the two one after the other in each iteration.
#include "settings-window-benchmarks.hpp"
#include "window-driver.hpp"

#include "support/bench-configs.hpp"
#include "support/side-by-side.hpp"

#include "ui/settings-window-pointer.hpp"
#include "ui/settings-widget.hpp"

#include <QPixmap>

#include <benchmark/benchmark.h>

#include <iterator>
#include <string>

static const char emptyLoadout[] = "Empty";
// Loadouts of these many programs, each named by its size; the screenshot shows the largest.
constexpr int loadoutSizes[] = {50, 200};

// One timed opening on the loadout, until the first paint; closing is not timed.
static double timedOpening(const std::string &loadout, int programs)
{
	Config::instance().currentLoadout = loadout;
	const double seconds = timed(openUntilPainted);
	const int rows = shownRows();
	const bool closed = closeWindow();
	return rows == programs && closed ? seconds : -1;
}

static void openSettings(benchmark::State &state, int programs)
{
	sideBySide(state, {{"", [programs] { return timedOpening(std::to_string(programs), programs); }},
			   {"baseline_ms", [] { return timedOpening(emptyLoadout, 0); }}});
}

void registerOpeningBenchmarks()
{
	Config &config = Config::instance();
	config.loadouts.push_back(sampleLoadout(emptyLoadout, 0));
	for (int programs : loadoutSizes)
		config.loadouts.push_back(sampleLoadout(std::to_string(programs), programs));

	for (int programs : loadoutSizes) {
		benchmark::RegisterBenchmark(("settings-window/" + std::to_string(programs)).c_str(), openSettings,
					     programs)
			->UseManualTime()
			->Iterations(10)
			->Unit(benchmark::kMillisecond);
	}
}

bool saveOpeningScreenshot(const char *path)
{
	Config::instance().currentLoadout = std::to_string(loadoutSizes[std::size(loadoutSizes) - 1]);
	if (!openUntilPainted())
		return false;
	const bool saved = settingsWindow->grab().save(QString::fromLocal8Bit(path));
	return closeWindow() && saved;
}
