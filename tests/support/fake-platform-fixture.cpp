#include "fake-platform-fixture.hpp"

#include "config/config.hpp"
#include "launch/process-closer.hpp"

void FakePlatformTest::SetUp()
{
	releaseLaunchedProcesses();
	fake.reset();
	Config::instance() = Config();
}

void FakePlatformTest::TearDown()
{
	releaseLaunchedProcesses();
}
