#include "frontend-slots.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

// The tests, or with --frontend-slots the slot numbers this host uses, one "function slot" a line and then the size
// of its table, for the test that checks them against obs-frontend-api.dll's code.
int main(int argc, char **argv)
{
	if (argc == 2 && std::strcmp(argv[1], "--frontend-slots") == 0) {
		for (const FrontendSlot &slot : servedSlots)
			std::printf("%s %d\n", slot.function, slot.index);
		std::printf("table %d\n", frontendSlotCount);
		return 0;
	}
	::testing::InitGoogleTest(&argc, argv);
	return RUN_ALL_TESTS();
}
