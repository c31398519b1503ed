#include "fake-platform-fixture.hpp"

#include "config/config.hpp"
#include "launch/process-closer.hpp"
#include "launch/registry.hpp"

// The registry is new for each test (registry-per-test.cpp).
void FakePlatformTest::SetUp()
{
	fake.reset();
	Config::instance() = Config();
}

// A test may have destroyed the registry itself, as the unload does.
void FakePlatformTest::TearDown()
{
	if (registryOpen())
		releaseLaunchedProcesses();
}
