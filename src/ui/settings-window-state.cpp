// What the settings window holds that is not saved yet, and the question before it is closed with it.
#include "settings-widget.hpp"
#include "eliding-label.hpp"
#include "launch-outcomes.hpp"
#include "launch-summary-text.hpp"
#include "locale-texts.hpp"
#include "program-list-item.hpp"
#include "recording-problem-line.hpp"
#include "window-place.hpp"

#include "config/config.hpp"
#include "launch/launch.hpp"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

// Without this adjustment a window just opened could count as changed. If the saved name is "Old"
// but the loadouts are "Stream" and "Work", the copy names "Stream", just as the selector does;
// with no loadouts both are empty.
Config SettingsWidget::savedAsShown() const
{
	Config saved = Config::instance();
	// The selector shows the first loadout where the saved name names none: that is no change of the user's.
	if (!saved.findLoadout(saved.currentLoadout))
		saved.currentLoadout = saved.loadouts.empty() ? std::string() : saved.loadouts.front().name;
	return saved;
}

// Replaces the draft and any edits in it, so onSavedConfigChanged calls it only when nothing is
// unsaved.
void SettingsWidget::takeSavedConfig()
{
	baseline = savedAsShown();
	draft = baseline;
	showDraft();
}

void SettingsWidget::showDraft()
{
	enabledCheckBox->setChecked(draft.enabled);
	askOnLaunchCheckBox->setChecked(draft.askToLaunch);
	autocloseCheckBox->setChecked(draft.autoclose);
	{
		// Filling the selector would otherwise rebuild the rows for the first item added and again
		// for the index set; the one rebuild follows below.
		const QSignalBlocker quiet(loadoutCombo);
		loadoutCombo->clear();
		for (const Loadout &loadout : draft.loadouts)
			loadoutCombo->addItem(QString::fromStdString(loadout.name));
		// The found loadout lies inside the draft's vector, so the pointer difference is its
		// index: the third one gives 2.
		if (const Loadout *current = draft.findLoadout(draft.currentLoadout))
			loadoutCombo->setCurrentIndex(static_cast<int>(current - draft.loadouts.data()));
	}
	refreshProgramList();
}

Config SettingsWidget::windowState() const
{
	Config state = draft;
	state.enabled = enabledCheckBox->isChecked();
	state.askToLaunch = askOnLaunchCheckBox->isChecked();
	state.autoclose = autocloseCheckBox->isChecked();
	state.currentLoadout = loadoutCombo->currentText().toStdString();
	return state;
}

bool SettingsWidget::hasUnsavedChanges() const
{
	// Compares values and keeps no "changed" flag, so an edit that is undone by hand no longer
	// counts.
	return windowState() != baseline;
}

// The prompt's Launch, the dock's choice or a remote request changed the saved configuration: without unsaved changes
// the window shows it; with them it keeps the draft, which Save writes whole, and says so.
void SettingsWidget::onSavedConfigChanged()
{
	// saveWindow sets this flag around its own save and renews the baseline itself, so that save
	// is not taken for a change from outside.
	if (saving)
		return;
	if (!hasUnsavedChanges()) {
		takeSavedConfig();
		return;
	}
	baseline = savedAsShown();
	showNotice(localeText("Settings.ChangedOutside",
			      "The configuration was changed outside this window; Save replaces it."));
}

void SettingsWidget::showNotice(const QString &text)
{
	// Shares the label with the notice from loading, which this replaces; an empty text hides it.
	fileNoticeLabel->setText(text);
	fileNoticeLabel->setVisible(!text.isEmpty());
}

// With two rows the order is list, first check box, second check box, Add. It must run after each
// rebuild, since the old check boxes are gone.
void SettingsWidget::chainRowFocus()
{
	QWidget *previous = programList;
	for (int index = 0; index < programList->count(); index++) {
		auto *row = qobject_cast<ProgramListItem *>(programList->itemWidget(programList->item(index)));
		if (!row)
			continue;
		setTabOrder(previous, row->minimizedCheckBox);
		previous = row->minimizedCheckBox;
	}
	setTabOrder(previous, addProgramButton);
}

void SettingsWidget::closeWithoutAsking()
{
	// Must come before close(), which runs closeEvent at once.
	askBeforeClosing = false;
	close();
}

void SettingsWidget::closeEvent(QCloseEvent *event)
{
	// The place is kept before the question, so it is written even if the user then cancels.
	keepWindowPlace(this, windowPlaceFile);
	if (!askBeforeClosing || !hasUnsavedChanges()) {
		event->accept();
		return;
	}
	QMessageBox box(this);
	box.setWindowTitle(localeText("Settings.Title", "Quickmuster Settings"));
	box.setText(localeText("Settings.Unsaved", "The settings have changes that are not saved."));
	box.setStandardButtons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
	box.setDefaultButton(QMessageBox::Save);
	switch (box.exec()) {
	case QMessageBox::Save:
		// A failed save keeps the window open.
		if (saveWindow())
			event->accept();
		else
			event->ignore();
		break;
	case QMessageBox::Discard:
		event->accept();
		break;
	// Cancel, which Escape in the box also gives, keeps the window and its draft.
	default:
		event->ignore();
		break;
	}
}

void SettingsWidget::onStatesMayHaveChanged()
{
	showRecordingProblem(this, static_cast<QVBoxLayout *>(layout()), 1);
	if (const Loadout *loadout = selectedLoadout()) {
		// Statuses are matched to rows by index; a row without a status keeps what it shows.
		const std::vector<EntryStatus> statuses = entryStatuses(*loadout);
		for (int index = 0; index < programList->count(); index++) {
			auto *row = qobject_cast<ProgramListItem *>(programList->itemWidget(programList->item(index)));
			if (row && static_cast<std::size_t>(index) < statuses.size())
				row->showStatus(statuses[static_cast<std::size_t>(index)]);
		}
	}
	// Clearing the flag makes the change from "Ending" to "Ended" happen once, with the count from
	// when the ending began.
	if (ending && !programsBeingEnded()) {
		ending = false;
		summaryLabel->showText(quitSummaryText(endingCount, true));
	}
}

void SettingsWidget::showEnding(std::size_t count)
{
	endingCount = count;
	ending = true;
	// Keeps a late outcome of an earlier launch from overwriting this line. If nothing is being
	// ended any more, the call at the end shows the finished text right away.
	shownLaunch = 0;
	summaryLabel->showText(quitSummaryText(count, false));
	summaryLabel->show();
	onStatesMayHaveChanged();
}

void SettingsWidget::showLaunch(const LaunchSummary &summary)
{
	// Stops an ending still under way from replacing the launch's text when it finishes.
	ending = false;
	shownLaunch = summary.launchId;
	// The launch may have changed its outcome already while it returned.
	const std::optional<LaunchOutcome> now = launchOutcome(summary.launchId);
	summaryLabel->showText(launchSummaryText(now ? now->summary : summary));
	summaryLabel->show();
	onStatesMayHaveChanged();
}

void SettingsWidget::onLaunchOutcome(const LaunchOutcome &outcome)
{
	// Outcomes of other launches are ignored, and 0 matches none.
	if (shownLaunch != 0 && outcome.summary.launchId == shownLaunch)
		summaryLabel->showText(launchSummaryText(outcome.summary));
}
