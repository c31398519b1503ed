#pragma once

#include "fake-platform-fixture.hpp"
#include "modal-answer.hpp"
#include "qt-printers.hpp"

#include "config/config.hpp"
#include "launch/launch.hpp"
#include "launch/process-closer.hpp"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <string>

// Every test starts like a fresh run of the scripted platform, and with no configuration folder. Programs are real
// files in a temporary folder. A modal window that the test does not answer fails it instead of hanging it.
class UiTest : public FakePlatformTest {
protected:
	void SetUp() override;
	void TearDown() override;

	// Gives the configuration a real folder through libobs and the built module (see libobs-host.hpp) and returns
	// the path of config.json there; what libobs logs while starting is not the test's.
	QString moduleConfigFile();
	// Creates a file in the temporary folder and returns its full path.
	QString makeFile(const QString &name);
	// A program entry of a file made in the temporary folder.
	ProgramEntry programFile(const QString &name, bool minimized = false);

	Config &config = Config::instance();
	QTemporaryDir files;
	std::unique_ptr<UnexpectedModalGuard> unexpectedModal;
};
