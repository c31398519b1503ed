#pragma once

#include <string>
#include <utility>
#include <vector>

// Seconds on the performance counter.
double now();

double median(std::vector<double> values);

// One figure and its baseline in the form Google Benchmark writes, so that one table maker reads both.
struct Result {
	explicit Result(std::string benchmark) : name(std::move(benchmark)) {}

	std::string name;
	double nanoseconds = 0;
	double baselineNanoseconds = 0;
	double processes = 0; // on the machine while the figure was measured; 0 when not counted
	std::string error;    // set when the figure could not be measured
	// Further numbers by name, as Google Benchmark writes a benchmark's counters.
	std::vector<std::pair<std::string, double>> counters;
};

bool writeJson(const std::wstring &path, const std::vector<Result> &results);
