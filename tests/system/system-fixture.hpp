#pragma once

#include "log-capture.hpp"
#include "scratch-folder.hpp"

#include "config/config.hpp"
#include "launch/platform/platform.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

// A test that launches real programs: a scratch folder, the captured log, an empty registry. Afterwards everything
// still registered is closed, and no child of the test may be left running or as a zombie.
class SystemTest : public ::testing::Test {
protected:
	void SetUp() override;
	void TearDown() override;

	// Puts the programs into a loadout of their own and launches it.
	bool launchAll(const std::vector<ProgramEntry> &programs);
	// The entry for a program file at its full path.
	static ProgramEntry entryFor(const std::string &fullPath, bool minimized = false);

	ScratchFolder scratch;
	LogCapture log;
};

std::string launchedLine(const std::string &executable, platform::ProcessHandle handle);
std::string terminatedLine(platform::ProcessHandle handle);
std::string failedLine(platform::ProcessHandle handle, int error);
std::string alreadyEndedLine(platform::ProcessHandle handle);

// The probe helper's records, one map per start.
std::vector<std::map<std::string, std::string>> probeRecords(const std::string &path);

struct OpenerCall {
	std::string argumentCount;
	std::string argument;
	std::string folder;
};
// What the stand-in opener was asked, one entry per call.
std::vector<OpenerCall> openerCalls(const std::string &path);

// Puts the stand-in opener first on PATH (or sets PATH as given) for the life of the object.
class PathOverride {
public:
	explicit PathOverride(const std::string &path);
	~PathOverride();
	PathOverride(const PathOverride &) = delete;
	PathOverride &operator=(const PathOverride &) = delete;

	static std::string withStandInOpener();

private:
	std::string saved;
};

// Sets an environment variable for the life of the object.
class EnvironmentOverride {
public:
	EnvironmentOverride(const char *name, const std::string &value);
	~EnvironmentOverride();
	EnvironmentOverride(const EnvironmentOverride &) = delete;
	EnvironmentOverride &operator=(const EnvironmentOverride &) = delete;

private:
	const char *name;
};
