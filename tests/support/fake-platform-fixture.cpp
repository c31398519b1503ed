#include "fake-platform-fixture.hpp"

#include "config/config.hpp"
#include "launch/process-closer.hpp"
#include "launch/program-records.hpp"

void FakePlatformTest::SetUp()
{
	releaseLaunchedProcesses();
	forgetProgramRecords();
	fake.reset();
	Config::instance() = Config();
}

void FakePlatformTest::TearDown()
{
	releaseLaunchedProcesses();
}
