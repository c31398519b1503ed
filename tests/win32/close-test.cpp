#include "backend-test.hpp"
#include "stale-parent.hpp"

#include "launch/end-watch.hpp"

#include <util/base.h>

#include <algorithm>
#include <iostream>

static const std::string terminatedPrefix = "Successfully terminated process (handle: ";

static std::string terminatedLine(HANDLE handle)
{
	return terminatedPrefix + pointerText(handle) + ")";
}

// Whether the process has ended by now; a process that is being terminated gets a moment.
static const char *state(HANDLE process)
{
	return endsWithin(process, 300) ? "ended" : "running";
}

TEST_F(BackendTest, ClosingEndsTheWholeTreeDeepestFirst)
{
	const std::string folder = scratch.folder("tree");
	scratch.install(helperProgram("tree"), folder, "tree.exe");
	Config::instance().loadouts = {Loadout{"Tree", {{folder, "tree.exe", false}}}};
	ASSERT_TRUE(launchLoadout("Tree"));
	ASSERT_EQ(registry().launchedProcesses.size(), 1u);
	const HANDLE registered = registry().launchedProcesses[0];
	HANDLE root = track(watch(registered));
	const std::string report = folder + "/tree.exe.depth-";
	ASSERT_EQ(waitUntilUp(report + "0"), GetProcessId(registered));
	const DWORD childId = waitUntilUp(report + "1");
	const DWORD grandchildId = waitUntilUp(report + "2");
	ASSERT_EQ(childIdsOf(GetProcessId(registered)), std::vector<DWORD>{childId});
	ASSERT_EQ(childIdsOf(childId), std::vector<DWORD>{grandchildId});
	HANDLE child = track(watch(childId));
	HANDLE grandchild = track(watch(grandchildId));
	ASSERT_TRUE(root && child && grandchild);

	// Which of the three have ended at the moment each termination is logged.
	std::vector<std::string> seen;
	log.lines.clear();
	log.onLine = [&](const LogLine &line) {
		if (line.text.rfind(terminatedPrefix, 0) == 0)
			seen.push_back(std::string(state(grandchild)) + " " + state(child) + " " + state(root));
	};

	EXPECT_TRUE(closeLaunchedPrograms());

	EXPECT_TRUE(registry().launchedProcesses.empty());
	EXPECT_TRUE(processesBeingEnded().empty()) << "TerminateProcess ends at once: nothing is left to wait for";
	EXPECT_EQ(seen,
		  (std::vector<std::string>{"ended running running", "ended ended running", "ended ended ended"}));
	ASSERT_EQ(log.lines.size(), 3u);
	for (const LogLine &line : log.lines) {
		EXPECT_EQ(line.level, LOG_INFO);
		EXPECT_EQ(line.text.rfind(terminatedPrefix, 0), 0u) << line.text;
	}
	// The closer's own handles on the descendants, then the registered handle that the launch logged.
	EXPECT_NE(log.lines[0].text, log.lines[1].text);
	EXPECT_NE(log.lines[0].text, terminatedLine(registered));
	EXPECT_NE(log.lines[1].text, terminatedLine(registered));
	EXPECT_EQ(log.lines[2].text, terminatedLine(registered));
}

TEST_F(BackendTest, ChildOfAnEndedLaunchedProgramIsStillEnded)
{
	const std::string folder = scratch.folder("ended");
	scratch.install(helperProgram("spawn-and-exit"), folder, "spawn-and-exit.exe");
	scratch.install(helperProgram("sleeper"), folder, "sleeper.exe");
	ASSERT_TRUE(launchProgram({folder, "spawn-and-exit.exe", false}));
	const HANDLE registered = registry().launchedProcesses.at(0);
	ASSERT_TRUE(endsWithin(registered, startDeadline));
	const DWORD orphanId = waitUntilUp(folder + "/sleeper.exe.where");
	ASSERT_EQ(childIdsOf(GetProcessId(registered)), std::vector<DWORD>{orphanId});
	HANDLE orphan = track(watch(orphanId));
	ASSERT_TRUE(orphan);
	log.lines.clear();

	// Windows would refuse to terminate it (access denied) and Wine would report success: its exit code tells both
	// that it has ended.
	EXPECT_TRUE(closeLaunchedPrograms());

	EXPECT_TRUE(endsWithin(orphan, startDeadline));
	ASSERT_EQ(log.lines.size(), 2u);
	EXPECT_EQ(log.lines[0].text.rfind(terminatedPrefix, 0), 0u) << log.lines[0].text;
	EXPECT_NE(log.lines[0].text, terminatedLine(registered));
	EXPECT_EQ(log.lines[1], (LogLine{LOG_INFO, "Process already ended (handle: " + pointerText(registered) + ")"}));
}

TEST_F(BackendTest, ProcessOlderThanTheOneThatNowHoldsItsParentsIdIsSpared)
{
	const std::string folder = scratch.folder("stale");
	scratch.install(helperProgram("spawn-and-exit"), folder, "spawn-and-exit.exe");
	scratch.install(helperProgram("sleeper"), folder, "sleeper.exe");
	scratch.install(helperProgram("sleeper"), folder, "registered.exe");

	// Wine's id list can be disturbed by other processes in the prefix; a few tries make the arrangement certain.
	for (int attempt = 1; attempt <= 3; attempt++) {
		StaleParent stale;
		std::string why;
		ASSERT_TRUE(stale.arrange(folder + "/spawn-and-exit.exe", why)) << why;
		const std::string report = folder + "/registered.exe.where";
		DeleteFileW(widen(report).c_str());
		ASSERT_TRUE(launchProgram({folder, "registered.exe", false}));
		stale.release();
		const HANDLE registered = registry().launchedProcesses.at(0);
		HANDLE launched = track(watch(registered));
		ASSERT_EQ(waitUntilUp(report), GetProcessId(registered));
		if (GetProcessId(registered) != stale.endedParentId) {
			closeLaunchedPrograms();
			ASSERT_TRUE(endsWithin(launched, startDeadline));
			log.lines.clear();
			continue;
		}

		const std::vector<DWORD> children = childIdsOf(GetProcessId(registered));
		ASSERT_EQ(children, (std::vector<DWORD>{GetProcessId(stale.orphan.get())}))
			<< "the orphan does not name the registered process as its parent";
		FILETIME orphanStart, registeredStart, unused[3];
		ASSERT_TRUE(GetProcessTimes(stale.orphan.get(), &orphanStart, &unused[0], &unused[1], &unused[2]));
		ASSERT_TRUE(GetProcessTimes(registered, &registeredStart, &unused[0], &unused[1], &unused[2]));
		ASSERT_LT(CompareFileTime(&orphanStart, &registeredStart), 0);
		log.lines.clear();

		EXPECT_TRUE(closeLaunchedPrograms());

		EXPECT_EQ(log.lines, (std::vector<LogLine>{{LOG_INFO, terminatedLine(registered)}}));
		EXPECT_TRUE(endsWithin(launched, startDeadline));
		EXPECT_FALSE(endsWithin(stale.orphan.get(), 300)) << "the older process was terminated";
		return;
	}
	FAIL() << "Wine did not hand the ended parent's id to the launched process in three tries";
}

TEST_F(BackendTest, HandleThatNamesNoProcessLogsTheSystemsError)
{
	HANDLE closed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
	ASSERT_TRUE(closed);
	CloseHandle(closed);

	EXPECT_FALSE(terminateProcessTree(closed));

	EXPECT_EQ(log.lines, (std::vector<LogLine>{{LOG_WARNING, "Failed to get process ID (handle: " +
									 pointerText(closed) + "), error code: 6"}}));
}

// The Windows side of "nothing gained": every handle the launcher and the closer take is given back, once the message
// loop has run.
TEST_F(BackendTest, HundredLaunchAndCloseCyclesKeepNoHandles)
{
	const std::string folder = scratch.folder("cycles");
	scratch.install(helperProgram("tree"), folder, "tree.exe");
	Config::instance().loadouts = {Loadout{"Tree", {{folder, "tree.exe", false}}}};
	const std::string report = folder + "/tree.exe.depth-";
	const auto withLog = [&](const std::string &what) {
		std::string text = what + ", the log:";
		for (const LogLine &line : log.lines)
			text += "\n  " + line.text;
		return text;
	};
	// Empty when the cycle went through, else what went wrong and the log.
	const auto cycle = [&]() -> std::string {
		for (int depth = 0; depth < 3; depth++)
			DeleteFileW(widen(report + std::to_string(depth)).c_str());
		log.lines.clear();
		if (!launchLoadout("Tree") || registry().launchedProcesses.size() != 1)
			return withLog("launch failed");
		OwnedHandle root = watch(registry().launchedProcesses[0]);
		// Terminated only once all three are up: Wine does not take a process ended while it starts.
		for (int depth = 0; depth < 3; depth++) {
			if (waitUntilUp(report + std::to_string(depth)) == 0) {
				// 259 while level 0 runs; 4 when it could not start level 1.
				DWORD code = 0;
				GetExitCodeProcess(root.get(), &code);
				return withLog("level " + std::to_string(depth) +
					       " did not report (level 0's exit code " + std::to_string(code) + ")");
			}
		}
		if (!closeLaunchedPrograms())
			return withLog("close failed");
		if (!endsWithin(root.get(), startDeadline))
			return "the launched process did not end";
		// Ended processes can linger in the snapshot a moment; the next launch must not find them running.
		for (int waited = 0; waited < startDeadline; waited += 20) {
			const std::vector<ProcessEntry> table = processTable();
			if (std::none_of(table.begin(), table.end(),
					 [](const ProcessEntry &entry) { return entry.name == L"tree.exe"; }))
				return "";
			Sleep(20);
		}
		return "tree.exe still listed after the close";
	};
	// One cycle first, so that what the first use allocates once is not counted.
	ASSERT_EQ(cycle(), "");
	pumpMessagesUntil([] { return false; }, std::chrono::milliseconds(200));
	const size_t handlesBefore = ownHandleCount();
	ASSERT_GT(handlesBefore, 0u) << "the system's handle table could not be read";

	for (int i = 0; i < 100; i++) {
		ASSERT_EQ(cycle(), "") << "cycle " << i;
		pumpMessagesUntil([] { return false; }, std::chrono::milliseconds(20));
	}
	// The system's wait threads post each end when they get to it, later on a busy machine.
	for (int waited = 0; ownHandleCount() > handlesBefore && waited < 5000; waited += 50)
		pumpMessagesUntil([] { return false; }, std::chrono::milliseconds(50));

	const size_t handlesAfter = ownHandleCount();
	std::cout << "100 cycles: handles " << handlesBefore << " -> " << handlesAfter << std::endl;
	EXPECT_EQ(handlesAfter, handlesBefore);
	EXPECT_TRUE(registry().launchedProcesses.empty());
}
