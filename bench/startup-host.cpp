// One start-up of a bare libobs host: opens and initialises one module and reports, on standard output,
// "open_ns=N load_ns=N peak_kb=N": how long opening the module file took, how long obs_init_module (which runs the
// module's obs_module_load) took, and the process's peak resident memory afterwards. As in OBS, the Qt application
// exists before any module loads: the module adds its dock while it loads.
#include "support/format-only-log.hpp"

#include <QApplication>

#include <obs-module.h>
#include <obs.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

static long peakResidentKilobytes()
{
	std::ifstream status("/proc/self/status");
	std::string line;
	while (std::getline(status, line)) {
		if (line.rfind("VmHWM:", 0) == 0)
			return std::stol(line.substr(6));
	}
	return -1;
}

static long long nanosecondsSince(std::chrono::steady_clock::time_point start)
{
	return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}

int main(int argc, char **argv)
{
	if (argc != 4) {
		std::fprintf(stderr, "usage: %s MODULE_FILE MODULE_CONFIG_DIR MODULE_DATA_DIR\n", argv[0]);
		return 2;
	}
	useFormatOnlyLog();
	QApplication application(argc, argv);
	if (!obs_startup("en-US", argv[2], nullptr)) {
		std::fprintf(stderr, "obs_startup failed\n");
		return 1;
	}

	obs_module_t *module = nullptr;
	const auto openStart = std::chrono::steady_clock::now();
	const int opened = obs_open_module(&module, argv[1], argv[3]);
	const long long openTime = nanosecondsSince(openStart);
	if (opened != MODULE_SUCCESS) {
		std::fprintf(stderr, "obs_open_module failed: %d\n", opened);
		obs_shutdown();
		return 1;
	}

	const auto loadStart = std::chrono::steady_clock::now();
	const bool loaded = obs_init_module(module);
	const long long loadTime = nanosecondsSince(loadStart);
	const long peak = peakResidentKilobytes();
	obs_shutdown();
	if (!loaded) {
		std::fprintf(stderr, "obs_init_module failed\n");
		return 1;
	}
	std::printf("open_ns=%lld load_ns=%lld peak_kb=%ld\n", openTime, loadTime, peak);
	return 0;
}
