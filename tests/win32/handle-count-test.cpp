// What a running program costs in handles: the registry's one, on which its exit watch waits too. A handle closed
// while its program runs goes to the watch, which still hears the end and lets the handle go then.
#include "backend-test.hpp"

#include <chrono>

TEST_F(BackendTest, AWatchedProgramHoldsOneHandleWhichItsWatchLetsGoOnceItEnded)
{
	const std::string folder = scratch.folder("handles");
	const std::string program = scratch.install(helperProgram("sleeper"), folder, "Counted.exe");
	// A first start and end, so that what the first use allocates once (the watch's window, wait threads) is not
	// counted.
	const auto startWatched = [&](bool &ended) {
		const platform::StartResult started = platform::startProcess(program, folder, false, false, "", "");
		if (platform::isValidHandle(started.handle))
			platform::watchExit(started.handle, [&ended](platform::ExitStatus) { ended = true; });
		return started.handle;
	};
	bool warmedUp = false;
	HANDLE first = startWatched(warmedUp);
	ASSERT_TRUE(platform::isValidHandle(first));
	TerminateProcess(first, 0);
	ASSERT_TRUE(pumpMessagesUntil([&] { return warmedUp; }, std::chrono::seconds(5)));
	platform::closeHandle(first);

	const size_t before = ownHandleCount();
	ASSERT_GT(before, 0u) << "the system's handle table could not be read";
	bool ended = false;
	HANDLE handle = startWatched(ended);
	ASSERT_TRUE(platform::isValidHandle(handle));
	const DWORD id = GetProcessId(handle);
	EXPECT_EQ(ownHandleCount(), before + 1) << "one handle, which the registry and the watch share";

	platform::closeHandle(handle);
	EXPECT_EQ(ownHandleCount(), before + 1) << "the watch keeps the handle while the program runs";
	OwnedHandle ender(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id));
	ASSERT_TRUE(ender);
	TerminateProcess(ender.get(), 0);
	EXPECT_TRUE(pumpMessagesUntil([&] { return ended; }, std::chrono::seconds(5)));
	ender = OwnedHandle();
	EXPECT_EQ(ownHandleCount(), before) << "the watch let the handle go once the program ended";
}
