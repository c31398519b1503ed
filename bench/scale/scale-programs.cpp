/*
 * Prepares the loadouts and the state folder for the scale runs, and reads back what a run leaves:
 * open descriptors, stored records and processes that still exist. prepareScalePrograms sets both
 * static paths before it attaches the registry to them, so it has to run before anything that uses
 * the store. Attaching is a separate step, which lets a benchmark repeat it after closing and
 * reopening the registry.
 */
#include "scale-programs.hpp"

#include "config/launched-store.hpp"
#include "launch/launch.hpp"
#include "launch/output-log.hpp"
#include "launch/process-closer.hpp"
#include "launch/registry.hpp"

#include <QCoreApplication>
#include <QEventLoop>

#include <dirent.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>

namespace fs = std::filesystem;

static QString launchedPath;
static std::string logsFolder;
static std::string sleeper = SLEEPER_FILE;

const std::string &sleeperFile()
{
	return sleeper;
}

std::string scaleLoadoutName(int count)
{
	return "scale-" + std::to_string(count);
}

QString launchedFile()
{
	return launchedPath;
}

void keepRegistry()
{
	keepOutputLogsIn(logsFolder);
	keepLaunchedProgramsIn(launchedFileStore(launchedPath));
}

bool prepareScalePrograms(ProgramFolders &folders)
{
	std::vector<ProgramEntry> programs;
	for (int i = 0; i < mostPrograms; i++) {
		programs.push_back(folders.add(SLEEPER_FILE, programName("qmb-scale-", i)));
		if (programs.back().path.empty())
			return false;
	}
	Config &config = Config::instance();
	// Both loadouts start at the front of the list, so the 500 programs of the smaller one are
	// also the first half of the larger.
	for (int size : {500, mostPrograms}) {
		Loadout loadout;
		loadout.name = scaleLoadoutName(size);
		loadout.programs.assign(programs.begin(), programs.begin() + size);
		config.loadouts.push_back(loadout);
	}
	const fs::path state = folders.root() / "state";
	std::error_code error;
	fs::create_directories(state, error);
	if (error)
		return false;
	launchedPath = QString::fromStdString((state / "launched.json").string());
	logsFolder = (state / "logs").string();
	keepRegistry();
	return true;
}

int recordedPrograms()
{
	const std::optional<std::vector<LaunchedRecord>> records = launchedFileStore(launchedPath).read();
	return records ? static_cast<int>(records->size()) : -1;
}

int openDescriptors()
{
	DIR *folder = opendir("/proc/self/fd");
	if (!folder)
		return -1;
	int count = 0;
	// The names "." and ".." add nothing. With descriptors 0, 1 and 2 open, the listing's own
	// makes four, and the result is 3.
	while (const dirent *entry = readdir(folder))
		count += entry->d_name[0] != '.';
	closedir(folder);
	// Less the one that lists them.
	return count - 1;
}

std::vector<pid_t> registeredIds()
{
	std::vector<pid_t> ids;
	for (platform::ProcessHandle handle : registry().launchedProcesses)
		ids.push_back(static_cast<pid_t>(platform::processId(handle)));
	return ids;
}

bool runLoopUntilGone(const std::vector<pid_t> &ids, double limitSeconds)
{
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
	std::vector<pid_t> left = ids;
	for (;;) {
		// Signal 0 only tests whether the id exists. An ended child that is not yet reaped still
		// has its id and stays in the list, as does one for which kill fails with another error.
		left.erase(std::remove_if(left.begin(), left.end(),
					  [](pid_t id) { return kill(id, 0) != 0 && errno == ESRCH; }),
			   left.end());
		if (left.empty())
			return true;
		if (std::chrono::steady_clock::now() >= deadline)
			return false;
		// Handling events here gives the loop's watchers their turn between two checks, for about
		// 1 ms at most.
		QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
	}
}
