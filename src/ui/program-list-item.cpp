#include "program-list-item.hpp"
#include "plain-tool-tip.hpp"
#include "program-state-text.hpp"

#include "config/config.hpp"
#include "launch/launch.hpp"
#include "launch/program-state.hpp"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QListWidgetItem>

ProgramListItem::ProgramListItem(const QString &path, bool minimized, QWidget *parent) : QWidget(parent), filePath(path)
{
	QHBoxLayout *layout = new QHBoxLayout(this);
	layout->setContentsMargins(5, 0, 5, 0);

	const QString fileName = QFileInfo(filePath).fileName();
	nameLabel = new QLabel(fileName, this);
	nameLabel->setTextFormat(Qt::PlainText);
	nameLabel->setToolTip(plainToolTip(filePath));
	nameLabel->setAlignment(Qt::AlignVCenter);

	stateLabel = new QLabel(this);
	stateLabel->setTextFormat(Qt::PlainText);
	stateLabel->setAlignment(Qt::AlignVCenter);

	minimizedLabel = new QLabel(QStringLiteral("| Minimized?"), this);
	minimizedLabel->setAlignment(Qt::AlignVCenter);

	// The box has no text of its own, so a screen reader learns from its name which program it belongs to.
	minimizedCheckBox = new QCheckBox(this);
	minimizedCheckBox->setChecked(minimized);
	minimizedCheckBox->setAccessibleName(QStringLiteral("Minimized: ") + fileName);

	layout->addWidget(nameLabel);
	layout->addWidget(stateLabel);
	layout->addStretch(0);
	layout->addWidget(minimizedLabel);
	layout->addWidget(minimizedCheckBox);
	// Where the flag means nothing, the window does not offer it; the entry keeps it all the same.
	minimizedLabel->setVisible(canStartMinimized());
	minimizedCheckBox->setVisible(canStartMinimized());
}

void ProgramListItem::showStatus(const EntryStatus &status)
{
	const QString text = programStateText(status);
	if (stateLabel->text() != text)
		stateLabel->setText(text);
	setToolTip(status.reason.empty() ? QString() : plainToolTip(text));
}

void ProgramListItem::showEntry(const ProgramEntry &entry)
{
	nameLabel->setText(QString::fromStdString(entry.shownName()));
	nameLabel->setEnabled(entry.enabled);
	minimizedCheckBox->setAccessibleName(QStringLiteral("Minimized: ") + QString::fromStdString(entry.shownName()));
}

void placeProgramRow(QListWidget *programList, const QString &filePath, const ProgramEntry &entry)
{
	QListWidgetItem *item = new QListWidgetItem(programList);
	ProgramListItem *row = new ProgramListItem(filePath, entry.minimized, programList);
	row->showEntry(entry);
	// A fresh entry reports no width, and Qt drops a size hint without one: the row's own width keeps the height.
	item->setSizeHint(QSize(row->sizeHint().width(), 30));
	// Qt's list does not expose a widget placed in an entry to screen readers; the entry itself names the program.
	item->setData(Qt::AccessibleTextRole, QString::fromStdString(entry.shownName()));
	programList->setItemWidget(item, row);
}
