// The plug-in's start-up cost and peak memory in a bare libobs host, against the same host loading a module that does
// nothing. Every start-up runs in a process of its own: a module loads once per process, and peak memory only grows.
// Each benchmark is one start-up; scripts/bench repeats them, shuffled, and takes the medians.
#include "support/bench-configs.hpp"
#include "support/child-output.hpp"

#include <QFile>
#include <QJsonDocument>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

static const std::chrono::milliseconds hostLimit(30000);
static fs::path workFolder;

struct HostRun {
	long long openNs = 0;
	long long loadNs = 0;
	long peakKb = 0;
};

static bool parseHostOutput(const std::string &text, HostRun &run)
{
	return std::sscanf(text.c_str(), "open_ns=%lld load_ns=%lld peak_kb=%ld", &run.openNs, &run.loadNs,
			   &run.peakKb) == 3;
}

static void hostStartup(benchmark::State &state, const std::string &module, const std::string &variant)
{
	const std::string configFolder = (workFolder / variant / "config").string();
	const std::string dataFolder = (workFolder / "data").string();
	double openMs = 0;
	double peakKb = 0;
	for (auto _ : state) {
		const ChildResult child = runCaptured({STARTUP_HOST_FILE, module, configFolder, dataFolder}, hostLimit);
		HostRun run;
		if (!child.exitedCleanly || !parseHostOutput(child.output, run)) {
			state.SkipWithError("the libobs host did not open and load the module (is DISPLAY set?)");
			break;
		}
		state.SetIterationTime(static_cast<double>(run.loadNs) / 1e9);
		openMs += static_cast<double>(run.openNs) / 1e6;
		peakKb += static_cast<double>(run.peakKb);
	}
	state.counters["open_ms"] = benchmark::Counter(openMs, benchmark::Counter::kAvgIterations);
	state.counters["peak_kb"] = benchmark::Counter(peakKb, benchmark::Counter::kAvgIterations);
}

// What reading the large file costs at the least with Qt's JSON classes, in time and in memory held afterwards: the
// file's bytes and the parsed document, before any of it becomes the model.
static void readAndParse(benchmark::State &state, const std::string &file)
{
	double heldKb = 0;
	for (auto _ : state) {
		const size_t before = mallinfo2().uordblks + mallinfo2().hblkhd;
		QFile input(QString::fromStdString(file));
		if (!input.open(QIODevice::ReadOnly)) {
			state.SkipWithError("cannot read the large configuration");
			break;
		}
		const QByteArray contents = input.readAll();
		const QJsonDocument document = QJsonDocument::fromJson(contents);
		benchmark::DoNotOptimize(document.isObject());
		state.PauseTiming();
		heldKb += static_cast<double>(mallinfo2().uordblks + mallinfo2().hblkhd - before) / 1024;
		state.ResumeTiming();
	}
	state.counters["held_kb"] = benchmark::Counter(heldKb, benchmark::Counter::kAvgIterations);
}

static Config disabledConfig()
{
	Config config;
	config.loadouts.push_back(sampleLoadout("Default", 3));
	config.currentLoadout = "Default";
	return config;
}

static Config manyLoadouts(int count)
{
	Config config;
	for (int i = 0; i < count; i++)
		config.loadouts.push_back(sampleLoadout("Loadout " + std::to_string(i), 20));
	config.currentLoadout = config.loadouts.front().name;
	return config;
}

// The folder libobs gives a module named quickmuster when the host's module configuration folder is configFolder.
static bool writeVariant(const std::string &variant, const Config &config)
{
	return writeConfigJson(config, (workFolder / variant / "config" / "quickmuster").string());
}

static void registerHost(const std::string &name, const std::string &module, const std::string &variant)
{
	benchmark::RegisterBenchmark(("host/" + name).c_str(), hostStartup, module, variant)
		->UseManualTime()
		->Iterations(1)
		->Unit(benchmark::kMillisecond);
}

int main(int argc, char **argv)
{
	std::string pattern = (fs::temp_directory_path() / "quickmuster-bench-startup-XXXXXX").string();
	if (!mkdtemp(pattern.data())) {
		std::perror("mkdtemp");
		return 1;
	}
	workFolder = pattern;
	fs::create_directories(workFolder / "data");
	if (!writeVariant("disabled", disabledConfig()) || !writeVariant("empty", Config()) ||
	    !writeVariant("medium", manyLoadouts(100)) || !writeVariant("large", manyLoadouts(1000))) {
		std::fprintf(stderr, "could not write the configurations under %s\n", pattern.c_str());
		return 1;
	}

	registerHost("null-module", NULL_MODULE_FILE, "null");
	registerHost("disabled", QUICKMUSTER_MODULE_FILE, "disabled");
	registerHost("empty-config", QUICKMUSTER_MODULE_FILE, "empty");
	registerHost("100x20", QUICKMUSTER_MODULE_FILE, "medium");
	registerHost("1000x20", QUICKMUSTER_MODULE_FILE, "large");
	benchmark::RegisterBenchmark("config-floor/1000x20/read-parse", readAndParse,
				     (workFolder / "large" / "config" / "quickmuster" / "config.json").string())
		->Iterations(1)
		->Unit(benchmark::kMillisecond);

	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	fs::remove_all(workFolder);
	return 0;
}
