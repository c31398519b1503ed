#include "launch-widget.hpp"
#include "eliding-combo-box.hpp"
#include "locale-texts.hpp"

#include "config/config.hpp"
#include "launch/launch.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

LaunchWidget *launchPrompt = nullptr;

LaunchWidget::LaunchWidget(QWidget *parent) : QDialog(parent)
{
	setWindowTitle(localeText("Prompt.Title", "Quickmuster"));
	setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
	setModal(true);

	QVBoxLayout *layout = new QVBoxLayout(this);

	QHBoxLayout *loadoutRow = new QHBoxLayout();
	loadoutLabel = new QLabel(localeText("Prompt.Loadout", "Loadout:"), this);
	// A long loadout name is elided in the fixed-size prompt, with the whole name as the tool tip.
	loadoutCombo = new ElidingComboBox(this);
	// Tells a screen reader which label names the selector.
	loadoutLabel->setBuddy(loadoutCombo);
	loadoutRow->addWidget(loadoutLabel);
	loadoutRow->addWidget(loadoutCombo);
	layout->addLayout(loadoutRow);

	QHBoxLayout *buttonRow = new QHBoxLayout();
	launchButton = new QPushButton(localeText("Prompt.Launch", "Launch"), this);
	skipButton = new QPushButton(localeText("Prompt.Skip", "Skip"), this);
	buttonRow->addWidget(launchButton);
	buttonRow->addWidget(skipButton);
	layout->addLayout(buttonRow);

	// 300x150 at the least; larger where the texts need it at a larger font.
	setFixedSize(QSize(300, 150).expandedTo(sizeHint()));

	connect(launchButton, &QAbstractButton::clicked, this, &LaunchWidget::onLaunchClicked);
	connect(skipButton, &QAbstractButton::clicked, this, &LaunchWidget::onCancelClicked);
}

void LaunchWidget::onLaunchClicked()
{
	Config &config = Config::instance();
	config.currentLoadout = loadoutCombo->currentText().toStdString();
	// A failed save is in the log; the user asked to launch, so the launch goes on.
	config.saveConfig();
	// By its place: the selector tells apart two loadouts of one name.
	const int index = loadoutCombo->currentIndex();
	if (index >= 0)
		launchLoadoutAt(static_cast<std::size_t>(index));
	else
		launchLoadout(loadoutCombo->currentText().toStdString());
	accept();
}

void LaunchWidget::onCancelClicked()
{
	reject();
}

void showLaunchPrompt()
{
	if (launchPrompt)
		return;
	launchPrompt = new LaunchWidget();

	const Config &config = Config::instance();
	for (const Loadout &loadout : config.loadouts)
		launchPrompt->loadoutCombo->addItem(QString::fromStdString(loadout.name));
	if (!config.currentLoadout.empty())
		launchPrompt->loadoutCombo->setCurrentText(QString::fromStdString(config.currentLoadout));

	launchPrompt->show();
}
