#pragma once

#include "helper-files.hpp"
#include "log-capture.hpp"
#include "process-probe.hpp"
#include "scratch-folder.hpp"

#include "config/config.hpp"
#include "launch/launch.hpp"
#include "launch/launched-state.hpp"
#include "launch/process-closer.hpp"
#include "launch/registry.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

// Each test starts with a fresh configuration, an empty registry, a scratch folder and the log from its start.
class BackendTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		Config::instance() = Config();
		ASSERT_TRUE(registry().launchedProcesses.empty());
	}

	// A test that fails half-way leaves nothing running for the next one, and no store of its own in use.
	void TearDown() override
	{
		stopKeepingLaunchedState();
		if (!registry().launchedProcesses.empty())
			closeLaunchedPrograms();
		releaseLaunchedProcesses();
		for (const OwnedHandle &process : tracked)
			endProcess(process.get());
	}

	// Keeps a handle of the test's own on a process, ended after the test if it still runs; null if none.
	HANDLE track(OwnedHandle process)
	{
		if (!process)
			return nullptr;
		tracked.push_back(std::move(process));
		return tracked.back().get();
	}

	ScratchFolder scratch;
	LogCapture log;
	std::vector<OwnedHandle> tracked;
};

// How long a helper program may take to start and report (generous: Wine starts a process in some 50 ms).
constexpr int startDeadline = 10000;

inline DWORD waitUntilUp(const std::string &report)
{
	return static_cast<DWORD>(waitUntilUp(report, startDeadline));
}
