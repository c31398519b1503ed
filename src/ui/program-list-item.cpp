#include "program-list-item.hpp"
#include "locale-texts.hpp"
#include "plain-tool-tip.hpp"
#include "program-state-text.hpp"

#include "config/config.hpp"
#include "launch/launch.hpp"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QListWidgetItem>
#include <QPainter>
#include <QStyle>

// The row's state: a label that asks only for the room of an ellipsis and shows as much of its text as it gets; text()
// stays whole.
class StateLabel : public QLabel {
public:
	using QLabel::QLabel;

	QSize minimumSizeHint() const override
	{
		return {fontMetrics().horizontalAdvance(QStringLiteral("\u2026")), QLabel::minimumSizeHint().height()};
	}

	void showText(const QString &text)
	{
		if (this->text() != text)
			setText(text);
		fitToolTip();
	}

protected:
	void paintEvent(QPaintEvent *) override
	{
		QPainter painter(this);
		const QRect room = contentsRect();
		style()->drawItemText(&painter, room, int(alignment()), palette(), isEnabled(),
				      fontMetrics().elidedText(text(), Qt::ElideRight, room.width()), foregroundRole());
	}

	void resizeEvent(QResizeEvent *event) override
	{
		QLabel::resizeEvent(event);
		fitToolTip();
	}

private:
	void fitToolTip()
	{
		const bool elided = fontMetrics().horizontalAdvance(text()) > contentsRect().width();
		setToolTip(elided ? plainToolTip(text()) : QString());
	}
};

ProgramListItem::ProgramListItem(const QString &path, bool minimized, QWidget *parent) : QWidget(parent), filePath(path)
{
	QHBoxLayout *layout = new QHBoxLayout(this);
	layout->setContentsMargins(5, 0, 5, 0);

	const QString fileName = QFileInfo(filePath).fileName();
	nameLabel = new QLabel(fileName, this);
	nameLabel->setTextFormat(Qt::PlainText);
	nameLabel->setToolTip(plainToolTip(filePath));
	nameLabel->setAlignment(Qt::AlignVCenter);

	stateLabel = new StateLabel(this);
	stateLabel->setTextFormat(Qt::PlainText);
	stateLabel->setAlignment(Qt::AlignVCenter);

	minimizedLabel = new QLabel(localeText("Row.Minimized", "| Minimized?"), this);
	minimizedLabel->setAlignment(Qt::AlignVCenter);

	// The box has no text of its own, so a screen reader learns from its name which program it belongs to.
	minimizedCheckBox = new QCheckBox(this);
	minimizedCheckBox->setChecked(minimized);
	minimizedCheckBox->setAccessibleName(localeText("Row.Minimized.Name", "Minimized: %1").arg(fileName));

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
	stateLabel->showText(text);
	setToolTip(status.reason.empty() ? QString() : plainToolTip(text));
	if (listEntry)
		listEntry->setData(Qt::AccessibleDescriptionRole, text);
}

void ProgramListItem::showEntry(const ProgramEntry &entry)
{
	nameLabel->setText(QString::fromStdString(entry.shownName()));
	nameLabel->setEnabled(entry.enabled);
	minimizedCheckBox->setAccessibleName(
		localeText("Row.Minimized.Name", "Minimized: %1").arg(QString::fromStdString(entry.shownName())));
}

void placeProgramRow(QListWidget *programList, const QString &filePath, const ProgramEntry &entry)
{
	QListWidgetItem *item = new QListWidgetItem(programList);
	ProgramListItem *row = new ProgramListItem(filePath, entry.minimized, programList);
	row->listEntry = item;
	row->showEntry(entry);
	// A fresh entry reports no width, and Qt drops a size hint without one: the row's own width keeps the height.
	item->setSizeHint(QSize(row->sizeHint().width(), 30));
	// Qt's list does not expose a widget placed in an entry to screen readers; the entry itself names the program.
	item->setData(Qt::AccessibleTextRole, QString::fromStdString(entry.shownName()));
	programList->setItemWidget(item, row);
}
