#include <gtest/gtest.h>

#include <obs-config.h>
#include <obs-module.h>

#include <util/c99defs.h>

// The packing obs_module_ver reports: major in the top 8 bits, minor in the next 8, patch in the low 16.
TEST(ModuleVersion, PacksLikeLibobs)
{
	EXPECT_EQ(MAKE_SEMANTIC_VERSION(30, 1, 2), 0x1E010002u);
	EXPECT_EQ(MAKE_SEMANTIC_VERSION(LIBOBS_API_MAJOR_VER, LIBOBS_API_MINOR_VER, LIBOBS_API_PATCH_VER),
		  LIBOBS_API_VER);
}
