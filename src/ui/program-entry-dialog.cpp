#include "program-entry-dialog.hpp"
#include "chosen-program-path.hpp"
#include "locale-texts.hpp"
#include "program-file-filter.hpp"

#include "launch/launch.hpp"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

// The file's name is what the row shows while the field is empty: a dimmed hint, never read as a typed name. Qt 5
// gives the placeholder the text colour of a theme's style sheet, as OBS's themes set it.
static void dimPlaceholder(QLineEdit *field)
{
	field->ensurePolished();
	QPalette palette = field->palette();
	QColor dimmed = palette.color(QPalette::Text);
	dimmed.setAlphaF(0.45);
	palette.setColor(QPalette::PlaceholderText, dimmed);
	field->setPalette(palette);
}

ProgramEntryDialog::ProgramEntryDialog(const ProgramEntry &entry, QWidget *parent)
    : QDialog(parent), edited(entry), originalPath(QString::fromStdString(entry.path + "/" + entry.executable))
{
	setWindowTitle(localeText("Program.Title", "Edit Program"));
	setModal(true);
	setMinimumWidth(420);

	QVBoxLayout *layout = new QVBoxLayout(this);
	QFormLayout *form = new QFormLayout();

	QHBoxLayout *pathRow = new QHBoxLayout();
	pathField = new QLineEdit(originalPath, this);
	pathField->setAccessibleName(localeText("Program.Path.Name", "Program"));
	browseButton = new QPushButton(localeText("Program.Browse", "Browse..."), this);
	pathRow->addWidget(pathField);
	pathRow->addWidget(browseButton);
	form->addRow(localeText("Program.Path", "Program:"), pathRow);

	nameField = new QLineEdit(QString::fromStdString(entry.name), this);
	nameField->setPlaceholderText(QString::fromStdString(entry.executable));
	dimPlaceholder(nameField);
	form->addRow(localeText("Program.Name", "Name:"), nameField);

	argumentsField = new QLineEdit(QString::fromStdString(entry.arguments), this);
	form->addRow(localeText("Program.Arguments", "Arguments:"), argumentsField);
	followFileKind(originalPath);

	delayField = new QDoubleSpinBox(this);
	delayField->setRange(0, maximumDelay);
	// Milliseconds, as a hand-written delay may have them.
	delayField->setDecimals(3);
	delayField->setSingleStep(0.5);
	delayField->setSuffix(localeText("Program.DelaySuffix", " s"));
	delayField->setValue(entry.delay);
	shownDelay = delayField->value();
	form->addRow(localeText("Program.Delay", "Delay:"), delayField);

	// The key's values, in the order shown; a value this version does not know shows as never.
	restartField = new QComboBox(this);
	restartField->addItem(localeText("Program.Restart.Never", "Never"), QString());
	restartField->addItem(localeText("Program.Restart.OnFailure", "On failure"), QStringLiteral("onFailure"));
	restartField->addItem(localeText("Program.Restart.Always", "Always"), QStringLiteral("always"));
	restartField->setCurrentIndex(std::max(0, restartField->findData(QString::fromStdString(entry.restart))));
	shownRestart = restartField->currentIndex();
	form->addRow(localeText("Program.Restart", "Restart:"), restartField);

	// The kinds of ready check in the order shown, with the number each takes beside the choice.
	QHBoxLayout *readyRow = new QHBoxLayout();
	waitUntilField = new QComboBox(this);
	waitUntilField->addItem(localeText("Program.WaitUntil.Started", "Started"),
				static_cast<int>(ReadyCheck::Kind::none));
	waitUntilField->addItem(localeText("Program.WaitUntil.Port", "Port answers"),
				static_cast<int>(ReadyCheck::Kind::port));
	waitUntilField->addItem(localeText("Program.WaitUntil.Seconds", "Running for"),
				static_cast<int>(ReadyCheck::Kind::seconds));
	waitUntilField->setCurrentIndex(waitUntilField->findData(static_cast<int>(entry.waitUntil.kind)));
	readyValueField = new QSpinBox(this);
	readyRow->addWidget(waitUntilField);
	readyRow->addWidget(readyValueField, 1);
	form->addRow(localeText("Program.WaitUntil", "Wait until:"), readyRow);
	// A screen reader names the choice by the row's label, and the number by its own name.
	qobject_cast<QLabel *>(form->labelForField(readyRow))->setBuddy(waitUntilField);

	readyTimeoutField = new QSpinBox(this);
	readyTimeoutField->setRange(1, longestReadyTimeout);
	readyTimeoutField->setSuffix(localeText("Program.DelaySuffix", " s"));
	readyTimeoutField->setValue(entry.readyTimeout);
	form->addRow(localeText("Program.ReadyTimeout", "Ready timeout:"), readyTimeoutField);
	followReadyCheck();
	if (entry.waitUntil.kind != ReadyCheck::Kind::none)
		readyValueField->setValue(entry.waitUntil.value);
	layout->addLayout(form);

	enabledCheckBox = new QCheckBox(localeText("Program.Enabled", "Start with the loadout"), this);
	enabledCheckBox->setChecked(entry.enabled);
	layout->addWidget(enabledCheckBox);
	keepRunningCheckBox =
		new QCheckBox(localeText("Program.KeepRunning", "Keep running at Quit Apps and autoclose"), this);
	keepRunningCheckBox->setChecked(entry.keepRunning);
	layout->addWidget(keepRunningCheckBox);
	// Where no start can be asked for a window state, the flag is kept as read and not offered.
	if (canStartMinimized()) {
		hiddenCheckBox =
			new QCheckBox(localeText("Program.Hidden", "Start hidden, without a console window"), this);
		hiddenCheckBox->setChecked(entry.hidden);
		layout->addWidget(hiddenCheckBox);
	}

	errorLabel = new QLabel(this);
	errorLabel->setTextFormat(Qt::PlainText);
	errorLabel->setStyleSheet(QStringLiteral("color: red;"));
	errorLabel->hide();
	layout->addWidget(errorLabel);

	QDialogButtonBox *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
	layout->addWidget(buttons);

	// The name shown without a name of its own is the file's, whichever file the field names now.
	connect(pathField, &QLineEdit::textChanged, this, [this](const QString &path) {
		nameField->setPlaceholderText(QFileInfo(path).fileName());
		followFileKind(path);
	});
	connect(waitUntilField, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
		&ProgramEntryDialog::followReadyCheck);
	connect(browseButton, &QAbstractButton::clicked, this, &ProgramEntryDialog::onBrowse);
	connect(buttons, &QDialogButtonBox::accepted, this, &ProgramEntryDialog::onOk);
	connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void ProgramEntryDialog::onBrowse()
{
	const QString chosen = QFileDialog::getOpenFileName(this, localeText("Program.SelectTitle", "Select Program"),
							    pathField->text(), programFileFilterText());
	const QString stored = chosen.isEmpty() ? chosen : storedProgramPath(this, chosen);
	if (!stored.isEmpty())
		pathField->setText(stored);
}

// A document is opened by the desktop, which is given no arguments: the field is offered for programs only.
void ProgramEntryDialog::followFileKind(const QString &path)
{
	argumentsField->setEnabled(startsAsProgram(path.toStdString()));
}

// The number field takes the chosen check's number: a port, or seconds; with no check there is none, nor a timeout.
void ProgramEntryDialog::followReadyCheck()
{
	const auto kind = static_cast<ReadyCheck::Kind>(waitUntilField->currentData().toInt());
	const bool seconds = kind == ReadyCheck::Kind::seconds;
	readyValueField->setRange(1, seconds ? longestReadySeconds : 65535);
	readyValueField->setSuffix(seconds ? localeText("Program.DelaySuffix", " s") : QString());
	readyValueField->setAccessibleName(seconds ? localeText("Program.WaitUntil.Seconds.Name", "Seconds")
						   : localeText("Program.WaitUntil.Port.Name", "Port"));
	readyValueField->setEnabled(kind != ReadyCheck::Kind::none);
	readyTimeoutField->setEnabled(kind != ReadyCheck::Kind::none);
}

void ProgramEntryDialog::onOk()
{
	const QString path = pathField->text();
	// An unchanged path keeps the folder as the file spells it; a new one must name a file that is there.
	if (path != originalPath) {
		const QFileInfo file(path);
		const bool readable = file.isFile() && file.isReadable();
		if (path.isEmpty() || (!readable && !hostHasFile(path.toStdString()))) {
			errorLabel->setText(
				localeText("Program.Unreadable", "Selected file does not exist or is not readable"));
			errorLabel->show();
			return;
		}
		edited.path = file.absolutePath().toStdString();
		edited.executable = file.fileName().toStdString();
	}
	edited.name = nameField->text().toStdString();
	// A document's arguments stay as they were read, unused.
	if (argumentsField->isEnabled())
		edited.arguments = argumentsField->text().toStdString();
	// A delay left alone keeps every digit it was written with.
	if (delayField->value() != shownDelay)
		edited.delay = delayField->value();
	// A choice left alone keeps a value this version does not know.
	if (restartField->currentIndex() != shownRestart)
		edited.restart = restartField->currentData().toString().toStdString();
	const auto kind = static_cast<ReadyCheck::Kind>(waitUntilField->currentData().toInt());
	edited.waitUntil = {kind, kind == ReadyCheck::Kind::none ? 0 : readyValueField->value()};
	edited.readyTimeout = readyTimeoutField->value();
	edited.enabled = enabledCheckBox->isChecked();
	edited.keepRunning = keepRunningCheckBox->isChecked();
	if (hiddenCheckBox)
		edited.hidden = hiddenCheckBox->isChecked();
	accept();
}
