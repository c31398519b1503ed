/*
 * Names a loadout on the command line that no configuration holds, and checks that the module
 * answers with one warning box, still loads, and writes nothing. The box is closed by the
 * fixture's watch during initModule, so its properties are read from the record afterwards.
 */
#include "host-fixture.hpp"

#include <QFile>

TEST_F(DllHostTest, NamedLoadoutThatDoesNotExistShowsTheBox)
{
	startLibobs({"--quickmuster", "Nope"});
	obs_module_t *module = openModule();
	ASSERT_NE(module, nullptr);
	ASSERT_TRUE(initModule(module, QStringLiteral("missing-loadout-box-screen")));

	// Asserted, not expected, because front() on an empty list is undefined.
	ASSERT_EQ(boxes.seen.size(), 1u);
	const SeenBox &box = boxes.seen.front();
	EXPECT_EQ(box.title, QStringLiteral("Quickmuster"));
	EXPECT_EQ(box.text, QStringLiteral("Loadout 'Nope' not found"));
	EXPECT_EQ(box.icon, QMessageBox::Warning);
	EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
	EXPECT_TRUE(box.okIsDefault);
	EXPECT_FALSE(box.hasParent);
	EXPECT_TRUE(box.modal);
	EXPECT_TRUE(box.picture.save(screenshotFolder() + QStringLiteral("/missing-loadout-box.png")));
	EXPECT_EQ(boxes.otherModalWindowsClosed, 0);

	// Answered, the box leaves nothing behind: nothing launched, logged or saved.
	EXPECT_EQ(windowsTitled(QStringLiteral("Quickmuster")).size(), 0u);
	EXPECT_EQ(loadLog(), std::vector<std::string>());
	shutdownLibobs();
	EXPECT_FALSE(QFile::exists(configFile()));
}
