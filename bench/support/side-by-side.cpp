/*
 * Times several ways of doing the same work in rotating order and reports the first as manual
 * time, the others as mean counters.
 */
#include "side-by-side.hpp"

double secondsSince(std::chrono::steady_clock::time_point start)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void sideBySide(benchmark::State &state, const std::vector<Way> &ways)
{
	std::vector<double> totals(ways.size(), 0);
	size_t iteration = 0;
	for (auto _ : state) {
		std::vector<double> times(ways.size(), 0);
		bool failed = false;
		for (size_t step = 0; step < ways.size() && !failed; step++) {
			// With three ways, iteration 1 runs them in the order 1, 2, 0; times stays indexed by
			// way, not by step.
			const size_t way = (iteration + step) % ways.size();
			times[way] = ways[way].run();
			failed = times[way] < 0;
		}
		iteration++;
		if (failed) {
			state.SkipWithError("a way of doing the work failed or left processes behind");
			break;
		}
		state.SetIterationTime(times[0]);
		for (size_t way = 0; way < ways.size(); way++)
			totals[way] += times[way];
	}
	// Seconds become milliseconds here, and kAvgIterations divides the total by the iteration
	// count.
	for (size_t way = 1; way < ways.size(); way++)
		state.counters[ways[way].counter] =
			benchmark::Counter(totals[way] * 1e3, benchmark::Counter::kAvgIterations);
}
