#include "fake-platform-fixture.hpp"

#include "config/config.hpp"
#include "launch/process-closer.hpp"

void FakePlatformTest::SetUp()
{
	fake.reset();
	Config::instance() = Config();
	launchedProcesses.clear();
}

void FakePlatformTest::TearDown()
{
	launchedProcesses.clear();
}
