// How the plug-in tells that OBS runs its exit from inside its SIGINT handler, and keeps the signal from the threads
// that wait inside it.
#include "integration/interrupts.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <pthread.h>
#include <thread>

namespace {

volatile std::sig_atomic_t seenInside = -1;

// As OBS 29 installs its handler: with sigaction and no SA_NODEFER.
void onInterrupt(int)
{
	seenInside = insideInterruptHandler() ? 1 : 0;
}

bool interruptBlockedHere()
{
	sigset_t blocked;
	sigemptyset(&blocked);
	return pthread_sigmask(SIG_BLOCK, nullptr, &blocked) == 0 && sigismember(&blocked, SIGINT) == 1;
}

} // namespace

TEST(Interrupts, InsideTheHandlerOfSigintAndNowhereElse)
{
	struct sigaction handler = {};
	handler.sa_handler = onInterrupt;
	sigemptyset(&handler.sa_mask);
	struct sigaction previous = {};
	ASSERT_EQ(sigaction(SIGINT, &handler, &previous), 0);
	EXPECT_FALSE(insideInterruptHandler());
	raise(SIGINT);
	EXPECT_EQ(seenInside, 1);
	EXPECT_FALSE(insideInterruptHandler()) << "the mask is back once the handler has returned";
	sigaction(SIGINT, &previous, nullptr);
}

TEST(Interrupts, AThreadThatWaitsInsideThePluginLeavesSigintToOthers)
{
	bool before = true, after = false, twice = false;
	std::thread worker([&] {
		before = interruptBlockedHere();
		keepInterruptsFromThisThread();
		after = interruptBlockedHere();
		keepInterruptsFromThisThread();
		twice = interruptBlockedHere();
	});
	worker.join();
	EXPECT_FALSE(before);
	EXPECT_TRUE(after);
	EXPECT_TRUE(twice);
	EXPECT_FALSE(interruptBlockedHere()) << "other threads keep receiving it";
}
