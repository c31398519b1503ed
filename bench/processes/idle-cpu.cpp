/*
 * Measures idling as the difference between two CPU-time readings around an event loop that a
 * single-shot timer ends.
 */
#include "idle-cpu.hpp"

#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

static double cpuSeconds()
{
	rusage usage = {};
	// RUSAGE_SELF sums all threads of this process and leaves its children out.
	getrusage(RUSAGE_SELF, &usage);
	const auto seconds = [](const timeval &time) { return time.tv_sec + time.tv_usec / 1e6; };
	return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void runEventLoopFor(std::chrono::milliseconds period)
{
	QEventLoop loop;
	QTimer::singleShot(period, &loop, &QEventLoop::quit);
	loop.exec();
}

double cpuOfIdling(std::chrono::milliseconds period)
{
	const double before = cpuSeconds();
	runEventLoopFor(period);
	return cpuSeconds() - before;
}
