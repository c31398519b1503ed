// Inside the sandbox the pickers keep a program's path as the host sees it, for the programs start there.
#include "picker-fixture.hpp"

#include <unistd.h>

using Pick = PickerTest::Picked (PickerTest::*)(const QString &path);

// What Flatpak shows of the host's /usr under /run/host loses the prefix, a folder both sides share stays as it is,
// and a file that only the document portal lends is refused with the override that would let the host's path be
// chosen, and nothing is kept.
TEST_F(PickerTest, InTheSandboxThePathTheHostSeesIsKept)
{
	ASSERT_EQ(access("/.flatpak-info", F_OK), 0) << "not inside the test sandbox";
	ASSERT_EQ(access("/run/host/usr/bin/sleep", X_OK), 0) << "the sandbox shows no host /usr";
	ASSERT_NE(access("/usr/bin/yes", X_OK), 0) << "the sandbox's /usr has all of the host's programs";
	const std::string shared = scratch.install("/usr/bin/sleep", scratch.folder("bin"), "chat-bot");
	const std::string lent = documentPortalPath();
	const struct {
		const char *what;
		std::string chosen;
		std::optional<std::string> stored;
	} cases[] = {
		{"the host's /usr", "/run/host/usr/bin/sleep", "/usr/bin/sleep"},
		{"a host program the sandbox's /usr lacks", "/run/host/usr/bin/yes", "/usr/bin/yes"},
		{"a folder both sides share", shared, shared},
		{"a file the document portal lends", lent, std::nullopt},
	};
	const struct {
		const char *what;
		Pick pick;
	} pickers[] = {{"Add", &PickerTest::addInSettingsWindow}, {"Browse", &PickerTest::browseInEntryDialog}};
	for (const auto &picker : pickers) {
		for (const auto &each : cases) {
			SCOPED_TRACE(std::string(picker.what) + ": " + each.what);
			const Picked picked = (this->*picker.pick)(QString::fromStdString(each.chosen));
			EXPECT_EQ(picked.stored, each.stored);
			if (each.stored) {
				EXPECT_TRUE(picked.messages.isEmpty()) << picked.messages.join('\n').toStdString();
				continue;
			}
			ASSERT_EQ(picked.messages.size(), 1);
			const QString &refusal = picked.messages.front();
			EXPECT_TRUE(refusal.contains(QStringLiteral("\"lent-bot\""))) << refusal.toStdString();
			EXPECT_TRUE(refusal.endsWith(
				QStringLiteral("flatpak override --user --filesystem=FOLDER com.obsproject.Studio")))
				<< refusal.toStdString();
		}
	}
}
