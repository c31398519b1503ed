#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// One way of doing a figure's work: it sets up, times only the work, cleans up, and returns the seconds the work
// took, or a negative number when it could not be done or left something behind.
struct Way {
	std::string counter; // where its mean time goes, in milliseconds; unused for the first way
	std::function<double()> run;
};

// Each iteration runs every way once, the first way in turn moved along, so that the figure (the first way, in the
// benchmark's manual time) and its baselines (counters) meet the same moments of a busy shared machine.
void sideBySide(benchmark::State &state, const std::vector<Way> &ways);

// Seconds since start on the steady clock.
double secondsSince(std::chrono::steady_clock::time_point start);

// Times one call of work; negative when it reports failure.
template <typename Work>
double timed(Work work)
{
	const auto start = std::chrono::steady_clock::now();
	const bool done = work();
	const double seconds = secondsSince(start);
	return done ? seconds : -1;
}
