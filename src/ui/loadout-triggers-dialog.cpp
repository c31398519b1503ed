/*
 * Shows one tick box per known output, plus one for ending the programs again, and edits the
 * caller's loadout in place. The constructor fills the boxes from the loadout, and nothing is
 * written back until OK, so Cancel leaves it as it was. One table of outputs drives both
 * directions, the boxes being matched to it by position.
 */
#include "loadout-triggers-dialog.hpp"
#include "locale-texts.hpp"

#include "config/config.hpp"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace {

struct OutputChoice {
	const char *name;
	QString (*caption)();
};

// The boxes are created in this order and onOk() reads them back by index, so both loops must walk
// the whole table. The names are what is stored in launchOn; changing one turns entries already
// stored under it into unknown names.
const OutputChoice outputChoices[] = {
	{"streaming", [] { return localeText("Triggers.Streaming", "Streaming starts"); }},
	{"recording", [] { return localeText("Triggers.Recording", "Recording starts"); }},
	{"replayBuffer", [] { return localeText("Triggers.ReplayBuffer", "The replay buffer starts"); }},
	{"virtualCamera", [] { return localeText("Triggers.VirtualCamera", "The virtual camera starts"); }},
};

bool listed(const std::vector<std::string> &names, const char *name)
{
	// Compares a std::string with the C string, so by characters and not by pointer.
	return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

// Keeps a reference, not a copy: the loadout must stay alive and in place until the dialog is
// done.
LoadoutTriggersDialog::LoadoutTriggersDialog(Loadout &edited, QWidget *parent) : QDialog(parent), loadout(edited)
{
	setWindowTitle(localeText("Triggers.Title", "Loadout Triggers"));
	setModal(true);
	setMinimumWidth(320);

	QVBoxLayout *layout = new QVBoxLayout(this);
	// Named, as the selector behind the dialog may show another loadout of the same look.
	QLabel *intro = new QLabel(localeText("Triggers.Intro", "Launch the loadout \"%1\" when:")
					   .arg(QString::fromStdString(loadout.name)),
				   this);
	intro->setTextFormat(Qt::PlainText);
	layout->addWidget(intro);
	for (const OutputChoice &choice : outputChoices) {
		QCheckBox *box = new QCheckBox(choice.caption(), this);
		box->setChecked(listed(loadout.launchOn, choice.name));
		layout->addWidget(box);
		outputBoxes.push_back(box);
	}
	quitOnStopCheckBox = new QCheckBox(
		localeText("Triggers.QuitOnStop", "End what they launched when the last of them stops"), this);
	quitOnStopCheckBox->setChecked(loadout.quitOnStop);
	layout->addWidget(quitOnStopCheckBox);

	QDialogButtonBox *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
	layout->addWidget(buttons);
	connect(buttons, &QDialogButtonBox::accepted, this, &LoadoutTriggersDialog::onOk);
	connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void LoadoutTriggersDialog::onOk()
{
	std::vector<std::string> launchOn;
	// Names this version does not offer are kept where they were.
	for (const std::string &name : loadout.launchOn) {
		const bool offered = std::any_of(std::begin(outputChoices), std::end(outputChoices),
						 [&name](const OutputChoice &choice) { return name == choice.name; });
		if (!offered)
			launchOn.push_back(name);
	}
	// Ticked outputs follow the kept names in table order, once each: {"other", "recording"} with
	// streaming ticked too becomes {"other", "streaming", "recording"}.
	for (std::size_t index = 0; index < outputBoxes.size(); index++) {
		if (outputBoxes[index]->isChecked())
			launchOn.push_back(outputChoices[index].name);
	}
	loadout.launchOn = launchOn;
	loadout.quitOnStop = quitOnStopCheckBox->isChecked();
	accept();
}
