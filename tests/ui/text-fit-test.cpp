// Every text of every window fits its widget in OBS's default theme, at 96 dpi and at 120 dpi. A desktop at 120 dpi
// (QT_FONT_DPI=120 on X11) draws the same point sizes with a quarter more pixels into widgets sized in pixels; the
// application font scaled by that much does the same here.
#include "modal-answer.hpp"
#include "screenshot.hpp"
#include "settings-fixture.hpp"

#include "plugin/missing-loadout-box.hpp"
#include "ui/launch-widget.hpp"
#include "ui/settings-window-pointer.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QFile>
#include <QFont>

namespace {

// The widgets of a shown window whose text a user reads and which must show all of it; wrapping labels show it on
// more lines, and the selector and a program's state elide by design, with the whole text as tool tip.
void expectTextsFit(QWidget *window)
{
	ASSERT_NE(window, nullptr);
	int checked = 0;
	for (QWidget *widget : window->findChildren<QWidget *>()) {
		if (!widget->isVisibleTo(window))
			continue;
		QString text;
		if (auto *button = qobject_cast<QAbstractButton *>(widget))
			text = button->text();
		else if (auto *label = qobject_cast<QLabel *>(widget); label && !label->wordWrap())
			text = label->text();
		if (text.isEmpty())
			continue;
		checked++;
		if (widget->width() < widget->sizeHint().width() && shownToolTip(widget) == text)
			continue;
		EXPECT_GE(widget->width(), widget->sizeHint().width())
			<< "'" << text.toStdString() << "' in '" << window->windowTitle().toStdString()
			<< "' is clipped";
	}
	EXPECT_GT(checked, 0) << "no text checked in '" << window->windowTitle().toStdString() << "'";
}

class TextFit : public SettingsWindow, public testing::WithParamInterface<int> {
protected:
	void SetUp() override
	{
		SettingsWindow::SetUp();
		QFile theme(QStringLiteral(OBS_DEFAULT_THEME));
		ASSERT_TRUE(theme.open(QIODevice::ReadOnly)) << "OBS's default theme is missing: " << OBS_DEFAULT_THEME;
		qApp->setStyleSheet(QString::fromUtf8(theme.readAll()));
		QFont font = originalFont;
		font.setPointSizeF(font.pointSizeF() * GetParam() / 96.0);
		QApplication::setFont(font);
	}
	void TearDown() override
	{
		delete launchPrompt;
		launchPrompt = nullptr;
		QApplication::setFont(originalFont);
		qApp->setStyleSheet(QString());
		SettingsWindow::TearDown();
	}

	static QString dpi() { return QString::number(GetParam()); }

	const QFont originalFont = QApplication::font();
};

} // namespace

TEST_P(TextFit, TheSettingsWindowAndItsBoxes)
{
	addLoadout("Saturday Speedrun Marathon", {programFile("chat.exe", true), programFile("Sound Board.exe"),
						  programFile("Stream Overlay Server.exe")});
	FakeProcess theirs;
	theirs.id = 7;
	theirs.name = "Stream Overlay Server.exe";
	fake.add(theirs);
	ASSERT_NE(open(), nullptr);
	ASSERT_EQ(rowStates().at(2), QStringLiteral("Running, not started by Quickmuster"));
	expectTextsFit(window);
	for (ProgramListItem *row : rows())
		expectTextsFit(row);
	saveScreenshot(window, QStringLiteral("text-fit-settings-") + dpi());

	ModalAnswer nameDialog(QStringLiteral("Add new Loadout"), [](QWidget *dialog) {
		expectTextsFit(dialog);
		// The window manager's title bar needs room for the whole title beside its buttons.
		EXPECT_GE(dialog->width(), dialog->fontMetrics().horizontalAdvance(dialog->windowTitle()) + 150);
		saveScreenshot(dialog, QStringLiteral("text-fit-add-loadout-") + dpi());
		closeModalWindows();
	});
	button("Add loadout")->click();
	EXPECT_TRUE(nameDialog.answered());

	list()->setCurrentRow(0);
	ModalAnswer entryDialog(QStringLiteral("Edit Program"), [](QWidget *dialog) {
		expectTextsFit(dialog);
		closeModalWindows();
	});
	button("Edit program")->click();
	EXPECT_TRUE(entryDialog.answered());

	ModalAnswer triggers(QStringLiteral("Loadout Triggers"), [](QWidget *dialog) {
		expectTextsFit(dialog);
		closeModalWindows();
	});
	button("Loadout triggers")->click();
	EXPECT_TRUE(triggers.answered());

	ModalAnswer confirmation(QStringLiteral("Remove Loadout"), [](QWidget *box) {
		expectTextsFit(box);
		closeModalWindows();
	});
	button("Remove loadout")->click();
	EXPECT_TRUE(confirmation.answered());
}

TEST_P(TextFit, TheLaunchPromptElidesALongNameAndShowsItWholeAsToolTip)
{
	const QString name = QStringLiteral("Saturday Speedrun Marathon <b>with</b> friends and a very long name");
	config.loadouts.push_back({name.toStdString(), {}});
	config.currentLoadout = name.toStdString();
	showLaunchPrompt();
	ASSERT_NE(launchPrompt, nullptr);
	expectTextsFit(launchPrompt);
	EXPECT_EQ(launchPrompt->width(), 300) << "a long name does not widen the prompt";
	auto *selector = launchPrompt->findChild<QComboBox *>();
	ASSERT_NE(selector, nullptr);
	EXPECT_EQ(selector->currentText(), name);
	EXPECT_EQ(shownToolTip(selector), name);
	EXPECT_LT(selector->width(), selector->fontMetrics().horizontalAdvance(name));
	saveScreenshot(launchPrompt, QStringLiteral("text-fit-prompt-") + dpi());
}

TEST_P(TextFit, TheMissingLoadoutBoxShowsTheNameAsTyped)
{
	ModalAnswer box(QStringLiteral("Quickmuster"), [](QWidget *modal) {
		auto *message = qobject_cast<QMessageBox *>(modal);
		ASSERT_NE(message, nullptr);
		EXPECT_EQ(message->textFormat(), Qt::PlainText);
		auto *label = findNamed<QLabel>(modal, QStringLiteral("Loadout 'a<b>c' not found"));
		ASSERT_NE(label, nullptr);
		EXPECT_EQ(label->textFormat(), Qt::PlainText) << "the name is shown as typed, not as markup";
		expectTextsFit(modal);
		saveScreenshot(modal, QStringLiteral("text-fit-missing-loadout-") + dpi());
		message->button(QMessageBox::Ok)->click();
	});
	showMissingLoadoutBox("a<b>c");
	EXPECT_TRUE(box.answered());
}

INSTANTIATE_TEST_SUITE_P(Dpi, TextFit, testing::Values(96, 120), testing::PrintToStringParamName());
