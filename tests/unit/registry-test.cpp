// The registry lives from the module's load to its unload: a call that reaches it outside that is a fault of the
// caller, which debug builds stop at once.
#include "launch/registry-lifetime.hpp"

#include <gtest/gtest.h>

TEST(Registry, IsReachedOnlyBetweenLoadAndUnload)
{
#ifdef NDEBUG
	GTEST_SKIP() << "the check is an assertion, which this build leaves out";
#else
	EXPECT_TRUE(registryOpen());
	closeRegistry();
	EXPECT_FALSE(registryOpen());
	EXPECT_DEATH(registry(), "lives from the module's load to its unload");
	openRegistry();
	EXPECT_TRUE(registryOpen());
#endif
}
