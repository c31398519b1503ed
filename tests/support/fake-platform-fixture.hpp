#pragma once

#include "fake-platform.hpp"
#include "log-capture.hpp"

#include <gtest/gtest.h>

// A test over the scripted platform starts like a fresh run: no processes, an empty configuration, nothing launched,
// and the log captured from its start. Nothing launched outlives it.
class FakePlatformTest : public ::testing::Test {
protected:
	void SetUp() override;
	void TearDown() override;

	FakePlatform &fake = FakePlatform::instance();
	LogCapture log;
};
