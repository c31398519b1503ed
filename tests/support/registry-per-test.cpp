// Each test runs as between the module's load and its unload: the registry is made before the test and destroyed
// after it, unless the test destroyed it itself, as an unload does.
#include "launch/registry-lifetime.hpp"

#include <gtest/gtest.h>

namespace {

class RegistryPerTest : public ::testing::EmptyTestEventListener {
	void OnTestStart(const ::testing::TestInfo &) override { openRegistry(); }

	void OnTestEnd(const ::testing::TestInfo &) override
	{
		if (registryOpen())
			closeRegistry();
	}
};

const bool installed = [] {
	::testing::UnitTest::GetInstance()->listeners().Append(new RegistryPerTest);
	return true;
}();

} // namespace
