// OBS 29 ends itself from inside its SIGINT handler, wherever the signal lands. While the module is loaded the host's
// handler runs on the UI thread from its event loop instead, once per signal, from whichever thread took it.
#include "ui-fixture.hpp"

#include "integration/interrupts.hpp"

#include <QCoreApplication>

#include <csignal>
#include <pthread.h>
#include <thread>

namespace {

int hostCalls = 0;
bool hostInsideHandler = true;
pthread_t hostThread;

void hostHandler(int)
{
	hostCalls++;
	hostInsideHandler = insideInterruptHandler();
	hostThread = pthread_self();
}

struct sigaction handlerOf(int signal)
{
	struct sigaction current = {};
	sigaction(signal, nullptr, &current);
	return current;
}

class Interrupts : public UiTest {
protected:
	void SetUp() override
	{
		UiTest::SetUp();
		struct sigaction host = {};
		host.sa_handler = hostHandler;
		sigemptyset(&host.sa_mask);
		ASSERT_EQ(sigaction(SIGINT, &host, &previous), 0);
		hostCalls = 0;
	}

	void TearDown() override
	{
		restoreInterrupts();
		sigaction(SIGINT, &previous, nullptr);
		UiTest::TearDown();
	}

	struct sigaction previous = {};
};

} // namespace

TEST_F(Interrupts, TheHostsHandlerRunsOnTheUiThreadFromTheEventLoop)
{
	deferInterruptsToEventLoop();
	EXPECT_NE(handlerOf(SIGINT).sa_handler, hostHandler);
	raise(SIGINT);
	EXPECT_EQ(hostCalls, 0) << "the host's handler ran inside the signal handler";
	QCoreApplication::processEvents();
	EXPECT_EQ(hostCalls, 1);
	EXPECT_FALSE(hostInsideHandler);
	EXPECT_TRUE(pthread_equal(hostThread, pthread_self()));

	// Taken by another thread, as the kernel hands a signal for the process to any thread that does not block it.
	std::thread worker([] { pthread_kill(pthread_self(), SIGINT); });
	worker.join();
	QCoreApplication::processEvents();
	EXPECT_EQ(hostCalls, 2);
	EXPECT_TRUE(pthread_equal(hostThread, pthread_self()));

	restoreInterrupts();
	EXPECT_EQ(handlerOf(SIGINT).sa_handler, hostHandler) << "the host's handler is back at unload";
}

TEST_F(Interrupts, AHostWithoutAHandlerOfItsOwnIsLeftAsItIs)
{
	signal(SIGINT, SIG_DFL);
	deferInterruptsToEventLoop();
	EXPECT_EQ(handlerOf(SIGINT).sa_handler, SIG_DFL);
	restoreInterrupts();
	EXPECT_EQ(handlerOf(SIGINT).sa_handler, SIG_DFL);
}

TEST_F(Interrupts, InsideAHandlerOfSigintIsToldApart)
{
	raise(SIGINT);
	EXPECT_EQ(hostCalls, 1);
	EXPECT_TRUE(hostInsideHandler) << "the host's own handler, not deferred, runs inside the signal";
	EXPECT_FALSE(insideInterruptHandler());
}
