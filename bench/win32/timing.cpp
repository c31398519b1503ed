/*
 * Reads the performance counter, reduces samples to a median and writes the results as JSON.
 */
#include "timing.hpp"

#include <windows.h>

#include <algorithm>
#include <cstdio>

double now()
{
	// The frequency is fixed while the system runs, so it is asked for once.
	static const double frequency = [] {
		LARGE_INTEGER value;
		QueryPerformanceFrequency(&value);
		return static_cast<double>(value.QuadPart);
	}();
	LARGE_INTEGER counter;
	QueryPerformanceCounter(&counter);
	return static_cast<double>(counter.QuadPart) / frequency;
}

double median(std::vector<double> values)
{
	if (values.empty())
		return 0;
	// values is a copy, so the caller's order survives. 3, 1, 2 gives 2; 4, 1, 3, 2 gives (2 + 3)
	// / 2 = 2.5.
	std::sort(values.begin(), values.end());
	const size_t middle = values.size() / 2;
	return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

bool writeJson(const std::wstring &path, const std::vector<Result> &results)
{
	FILE *file = _wfopen(path.c_str(), L"w");
	if (!file)
		return false;
	std::fprintf(file, "{\"benchmarks\": [\n");
	for (size_t i = 0; i < results.size(); i++) {
		const Result &result = results[i];
		// Strings are written without escaping, so names and errors must hold no quotes or
		// backslashes.
		std::fprintf(file, "{\"name\": \"%s\", \"run_name\": \"%s\", \"run_type\": \"iteration\", ",
			     result.name.c_str(), result.name.c_str());
		if (!result.error.empty())
			std::fprintf(file, "\"error_occurred\": true, \"error_message\": \"%s\", ",
				     result.error.c_str());
		if (result.processes > 0)
			std::fprintf(file, "\"processes\": %.0f, ", result.processes);
		for (const auto &[counter, number] : result.counters)
			std::fprintf(file, "\"%s\": %.0f, ", counter.c_str(), number);
		// These fields are always written and come last, so the optional ones before them can each
		// end in a comma.
		std::fprintf(file, "\"real_time\": %.1f, \"time_unit\": \"ns\", \"baseline_ms\": %.6f}%s\n",
			     result.nanoseconds, result.baselineNanoseconds / 1e6, i + 1 < results.size() ? "," : "");
	}
	std::fprintf(file, "]}\n");
	// Buffered text may reach the disk only here, so a failed close counts as a failed write.
	return std::fclose(file) == 0;
}
