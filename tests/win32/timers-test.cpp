// The Windows timers run on the thread's message loop, as Qt's event loop on Windows runs it inside OBS.
#include "process-probe.hpp"

#include "launch/platform/timers.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::chrono_literals;

TEST(Timers, FireOnceEachInTheOrderTheyFallDueAndNotWhenCancelled)
{
	std::vector<std::string> fired;
	const timers::Clock::time_point start = timers::now();
	timers::schedule(60ms, [&] { fired.push_back("late"); });
	timers::schedule(20ms, [&] {
		fired.push_back("early");
		// A callback may schedule the next one, as the watches do.
		timers::schedule(0ms, [&] { fired.push_back("after early"); });
	});
	const timers::Id cancelled = timers::schedule(40ms, [&] { fired.push_back("cancelled"); });
	ASSERT_NE(cancelled, 0u);
	timers::cancel(cancelled);

	ASSERT_TRUE(pumpMessagesUntil([&] { return fired.size() == 3; }, 5000ms)) << fired.size();
	EXPECT_EQ(fired, (std::vector<std::string>{"early", "after early", "late"}));
	EXPECT_GE(timers::now() - start, 60ms);
	pumpMessagesUntil([] { return false; }, 100ms);
	EXPECT_EQ(fired.size(), 3u) << "a timer fired twice";
}
