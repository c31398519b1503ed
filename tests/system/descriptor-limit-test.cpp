// Launches under a limit of open descriptors far below the programs of the loadout, in a process of its own (the
// limit is the whole process's): a program costs one descriptor while it runs and none once it has ended, and the
// starts the limit refuses fail in words while what was started is still recorded.
#include "process-table.hpp"
#include "system-fixture.hpp"

#include "config/launched-file.hpp"
#include "config/launched-store.hpp"
#include "launch/launch.hpp"
#include "launch/launched-state.hpp"
#include "launch/process-closer.hpp"
#include "launch/program-state.hpp"
#include "launch/registry.hpp"

#include <QString>

#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace {

constexpr int programs = 60;
// Fewer descriptors free than programs, but enough for some to start.
constexpr int freeDescriptors = 40;

class DescriptorLimit : public SystemTest {
protected:
	void SetUp() override
	{
		SystemTest::SetUp();
		ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
		before = openDescriptorCount();
		rlimit lowered = saved;
		lowered.rlim_cur = static_cast<rlim_t>(before + freeDescriptors);
		ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
		keepLaunchedProgramsIn(launchedFileStore(file()));
	}
	void TearDown() override
	{
		stopKeepingLaunchedState();
		SystemTest::TearDown();
		setrlimit(RLIMIT_NOFILE, &saved);
	}

	QString file() const { return QString::fromStdString(scratch.path + "/launched.json"); }

	// The sleep helper with one argument each: as many entries, each a program of its own.
	static Loadout manyPrograms()
	{
		Loadout loadout{"Many", {}};
		for (int i = 0; i < programs; i++) {
			ProgramEntry entry = entryFor(QUICKMUSTER_SLEEP_HELPER);
			entry.arguments = std::to_string(i);
			loadout.programs.push_back(entry);
		}
		return loadout;
	}

	rlimit saved{};
	int before = 0;
};

std::set<std::uint32_t> registeredIds()
{
	std::set<std::uint32_t> ids;
	for (platform::ProcessHandle handle : registry().launchedProcesses)
		ids.insert(platform::processId(handle));
	return ids;
}

} // namespace

TEST_F(DescriptorLimit, StartsBeyondTheLimitFailAsTooManyOpenFilesAndTheOthersAreRecorded)
{
	Config::instance().loadouts = {manyPrograms()};
	// Each child opens its own output log before its program runs: a refused start leaves none.
	const std::string logs = scratch.path + "/logs";
	keepOutputLogsIn(logs);
	const LaunchSummary summary = launchLoadoutSummarized("Many");
	keepOutputLogsIn({});

	ASSERT_GT(summary.started, 0);
	ASSERT_GT(summary.failed, 0);
	EXPECT_EQ(summary.started + summary.failed, programs);
	for (const LaunchSummary::Failure &failure : summary.failures)
		EXPECT_EQ(failure.reason, "too many open files");
	const std::vector<EntryStatus> rows = entryStatuses(Config::instance().loadouts.front());
	const auto failedRows = std::count_if(rows.begin(), rows.end(), [](const EntryStatus &row) {
		return row.state == ProgramState::Failed && row.reason == "too many open files";
	});
	EXPECT_EQ(failedRows, summary.failed);
	const auto logged =
		std::distance(std::filesystem::directory_iterator(logs), std::filesystem::directory_iterator());
	EXPECT_EQ(logged, summary.started) << "a refused start ran";

	// The save at the launch's end had the descriptors it needs: every program started is in launched.json.
	EXPECT_EQ(recordingProblem(), "");
	std::set<std::uint32_t> recorded;
	for (const LaunchedRecord &record : readLaunchedFile(file()).value_or(std::vector<LaunchedRecord>()))
		recorded.insert(record.processId);
	EXPECT_EQ(recorded, registeredIds());
	EXPECT_EQ(recorded.size(), static_cast<size_t>(summary.started));
}

TEST_F(DescriptorLimit, ARunningProgramHoldsOneDescriptorAndAnEndedOneNone)
{
	Config::instance().loadouts = {manyPrograms()};
	const LaunchSummary summary = launchLoadoutSummarized("Many");
	ASSERT_GT(summary.started, 0);
	EXPECT_LE(openDescriptorCount() - before, summary.started);

	const std::set<std::uint32_t> ids = registeredIds();
	closeLaunchedPrograms();
	ASSERT_TRUE(waitFor([&ids] {
		return std::all_of(ids.begin(), ids.end(),
				   [](std::uint32_t id) { return isGone(static_cast<pid_t>(id)); });
	}));
	EXPECT_TRUE(waitFor([this] { return openDescriptorCount() == before; }))
		<< openDescriptorCount() - before << " descriptors held after every program ended";

	// With those descriptors free again, the whole loadout starts.
	Config::instance().loadouts.front().programs.resize(freeDescriptors / 2);
	EXPECT_EQ(launchLoadoutSummarized("Many").started, freeDescriptors / 2);
}
