#pragma once

#include "scratch-folder.hpp"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

// The settings window's two file pickers with the real platform layer, on Qt's offscreen platform: the path is typed
// into the file dialog as a user answers it, and what the picker then keeps is read where the window shows it.
class PickerTest : public ::testing::Test {
public:
	struct Picked {
		// The path the new entry holds; nothing when none was made.
		std::optional<std::string> stored;
		// The texts of the message boxes shown meanwhile.
		QStringList messages;
	};
	// "Add" in the settings window, the file chosen: the path of the row it adds.
	Picked addInSettingsWindow(const QString &path);
	// "Browse..." in an entry's dialog, the file chosen, then OK: the path the entry holds if it changed.
	Picked browseInEntryDialog(const QString &path);

protected:
	void SetUp() override;
	void TearDown() override;

	// A copy of sleep at a path of the document portal's form, made for the case.
	std::string documentPortalPath();

	ScratchFolder scratch;

private:
	// The message boxes are photographed as they show, named after the case and the picker.
	QString screenshotName(const char *picker) const;
	std::string madeFolder;
};
