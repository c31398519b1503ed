// Opening the settings window offscreen, from the menu action to its first paint, on loadouts of 50 and 200 programs
// against an empty loadout, the two one after the other in each iteration. With --screenshot=FILE it also saves the
// window on the large loadout, for looking at.
#include "support/bench-configs.hpp"
#include "support/format-only-log.hpp"
#include "support/side-by-side.hpp"

#include "plugin/settings-menu.hpp"
#include "ui/settings-window-pointer.hpp"
#include "ui/settings-widget.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPixmap>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

static const char emptyLoadout[] = "Empty";
// Loadouts of these many programs, each named by its size; the screenshot shows the largest.
constexpr int loadoutSizes[] = {50, 200};
constexpr qint64 paintLimitMs = 10000;

// Tells when the settings window has painted itself for the first time.
class FirstPaintWatch : public QObject {
public:
	bool painted = false;

protected:
	bool eventFilter(QObject *watched, QEvent *event) override
	{
		if (event->type() == QEvent::Paint && watched == settingsWindow)
			painted = true;
		return false;
	}
};

static FirstPaintWatch *paintWatch;

static bool openUntilPainted()
{
	paintWatch->painted = false;
	openSettingsWindow();
	QElapsedTimer waited;
	waited.start();
	while (!paintWatch->painted && waited.elapsed() < paintLimitMs)
		QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
	return paintWatch->painted;
}

static int shownRows()
{
	const QListWidget *list = settingsWindow ? settingsWindow->findChild<QListWidget *>() : nullptr;
	return list ? list->count() : -1;
}

// Closing deletes the window on the next pass of the event loop, as in OBS.
static bool closeWindow()
{
	if (!settingsWindow)
		return false;
	settingsWindow->close();
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	return settingsWindow == nullptr;
}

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

static bool saveScreenshot(const char *path)
{
	Config::instance().currentLoadout = std::to_string(loadoutSizes[std::size(loadoutSizes) - 1]);
	if (!openUntilPainted())
		return false;
	const bool saved = settingsWindow->grab().save(QString::fromLocal8Bit(path));
	return closeWindow() && saved;
}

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
	FirstPaintWatch watch;
	paintWatch = &watch;
	application.installEventFilter(&watch);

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
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();

	if (screenshot && !saveScreenshot(screenshot)) {
		std::fprintf(stderr, "could not save the screenshot to %s\n", screenshot);
		return 1;
	}
	return 0;
}
