// launched.json's records against what Windows reports of the process: a record naming OBS itself, or a process that
// runs another executable than recorded with the right id and start time, is not taken back, and "Quit Apps" leaves
// both alone.
#include "backend-test.hpp"

#include "launch/program-state.hpp"

#include <util/base.h>

#include <algorithm>
#include <chrono>

static LaunchedRecord recordOf(DWORD id, const std::string &executablePath)
{
	LaunchedRecord record;
	record.loadout = "Stream";
	record.executable = "Overlay.exe";
	record.executablePath = executablePath;
	record.processId = id;
	const platform::ProcessHandle handle = platform::openProcess(id);
	record.started = platform::startTime(handle);
	platform::closeHandle(handle);
	// Of an OBS that has gone.
	record.obsProcessId = GetCurrentProcessId();
	record.obsStarted = 1;
	return record;
}

TEST_F(BackendTest, ARecordOfObsOrOfAnotherExecutableIsNotTakenBack)
{
	const std::string folder = scratch.folder("identity");
	scratch.install(helperProgram("sleeper"), folder, "Overlay.exe");
	scratch.install(helperProgram("sleeper"), folder, "Other.exe");
	Config::instance().loadouts = {Loadout{"Stream", {{folder, "Overlay.exe", false}}}};
	std::vector<LaunchedRecord> stored;
	const LaunchedStore store = {[&] { return stored; },
				     [&](const std::vector<LaunchedRecord> &records, std::string &) {
					     stored = records;
					     return true;
				     },
				     {},
				     {}};
	keepLaunchedProgramsIn(store);
	ASSERT_TRUE(launchLoadout("Stream"));
	ASSERT_EQ(stored.size(), 1u);
	const std::string overlay = stored[0].executablePath;
	EXPECT_EQ(overlay, backslashed(folder + "/Overlay.exe")) << "as QueryFullProcessImageNameW reports it";
	EXPECT_TRUE(closeLaunchedPrograms());
	stopKeepingLaunchedState();

	HANDLE other = track(startDirectly(folder + "/Other.exe"));
	const DWORD otherId = waitUntilUp(folder + "/Other.exe.where");
	ASSERT_NE(otherId, 0u);
	const platform::ProcessHandle own = platform::openProcess(GetCurrentProcessId());
	const std::string obs = platform::executablePath(own);
	platform::closeHandle(own);
	ASSERT_FALSE(obs.empty());
	stored = {recordOf(otherId, overlay), recordOf(GetCurrentProcessId(), obs)};
	log.lines.clear();
	keepLaunchedProgramsIn(store);

	EXPECT_TRUE(registry().launchedProcesses.empty());
	EXPECT_EQ(log.lines,
		  (std::vector<LogLine>{
			  {LOG_INFO, "Not taking back process " + std::to_string(otherId) +
					     " from launched.json: it runs another executable than recorded"},
			  {LOG_INFO, "Not taking back process " + std::to_string(GetCurrentProcessId()) +
					     " from launched.json: it is OBS itself"}}));
	EXPECT_TRUE(stored.empty());
	closeLaunchedPrograms();
	EXPECT_FALSE(endsWithin(other, 300));
}

// Windows keeps no sessions that outlive their leader: what a running program has started is recorded as its
// descendants, at each save and again when the state look finds them changed.
TEST_F(BackendTest, ARunningProgramsDescendantsAreRecordedWhenTheyChange)
{
	const std::string folder = scratch.folder("descendants");
	scratch.install(helperProgram("tree"), folder, "tree.exe");
	Config::instance().loadouts = {Loadout{"Stream", {{folder, "tree.exe", false}}}};
	std::vector<LaunchedRecord> stored;
	const LaunchedStore store = {[&] { return stored; },
				     [&](const std::vector<LaunchedRecord> &records, std::string &) {
					     stored = records;
					     return true;
				     },
				     {},
				     {}};
	keepLaunchedProgramsIn(store);
	ASSERT_TRUE(launchLoadout("Stream"));
	const DWORD child = waitUntilUp(folder + "/tree.exe.depth-1");
	const DWORD grandchild = waitUntilUp(folder + "/tree.exe.depth-2");
	ASSERT_NE(child, 0u);
	ASSERT_NE(grandchild, 0u);
	entryStatuses(Config::instance().loadouts.front());
	ASSERT_EQ(stored.size(), 1u);
	std::vector<DWORD> members;
	for (const LaunchedRecord::Member &member : stored[0].members)
		members.push_back(member.processId);
	std::sort(members.begin(), members.end());
	EXPECT_EQ(members, (std::vector<DWORD>{std::min(child, grandchild), std::max(child, grandchild)}));
	EXPECT_TRUE(closeLaunchedPrograms());
	stopKeepingLaunchedState();
}
