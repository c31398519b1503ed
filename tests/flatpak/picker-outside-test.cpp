// Outside a sandbox the pickers keep the path as chosen, whatever its form.
#include "picker-fixture.hpp"

#include <unistd.h>

// A path of the document portal's form is nothing special on the machine itself.
TEST_F(PickerTest, OutsideASandboxThePathIsKeptAsChosen)
{
	ASSERT_NE(access("/.flatpak-info", F_OK), 0) << "this is a sandbox";
	const std::string lent = documentPortalPath();
	for (const auto pick : {&PickerTest::addInSettingsWindow, &PickerTest::browseInEntryDialog}) {
		const Picked picked = (this->*pick)(QString::fromStdString(lent));
		EXPECT_EQ(picked.stored, lent);
		EXPECT_TRUE(picked.messages.isEmpty()) << picked.messages.join('\n').toStdString();
	}
}
