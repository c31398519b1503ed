// Inside the Flatpak sandbox a launch asks the host first: the rows wait "asking the host" and the window's line
// counts them waiting, then both follow the entries as they start, one per turn of the event loop.
#include "screenshot.hpp"
#include "settings-fixture.hpp"

#include "ui/eliding-label.hpp"

#include <QPushButton>

using namespace std::chrono_literals;

namespace {

class HostTurnRows : public SettingsWindow {
protected:
	QString summary() { return present(window->findChild<ElidingLabel *>())->text(); }
};

} // namespace

TEST_F(HostTurnRows, TheRowsWaitAskingTheHostAndTheLineFollowsThemAsTheyStart)
{
	fake.asksAhead = true;
	const ProgramEntry gone{"/nowhere", "gone.exe"};
	addLoadout("Stream", {programFile("chat.exe"), programFile("bot.exe"), gone});
	fake.startError = 2;
	fake.failStartOf = "/nowhere/gone.exe";
	ASSERT_NE(open(), nullptr);
	button("Launch Apps")->click();
	QCoreApplication::processEvents();
	const QString asking = QStringLiteral("Waiting (asking the host)");
	EXPECT_EQ(rowStates(), (QStringList{asking, asking, asking}));
	EXPECT_EQ(summary(), QStringLiteral("Started 0, already running 0, failed 0, waiting 3"));
	EXPECT_TRUE(fake.calls.empty());
	saveScreenshot(window, QStringLiteral("settings-asking-the-host"));

	fake.answerAhead();
	fake.advance(0ms);
	QCoreApplication::processEvents();
	EXPECT_EQ(rowStates().mid(0, 2), (QStringList{"Running", "Running"}));
	EXPECT_EQ(summary(), QStringLiteral("Started 2, already running 0, failed 1 (gone.exe: file not found)"));
	saveScreenshot(window, QStringLiteral("settings-host-answered"));
}
