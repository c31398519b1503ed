/*
 * Keeps modal windows from blocking a test: on each timer tick it records a visible message box
 * and answers it with OK. Another modal window is closed after 250 ticks of 20 ms, about five
 * seconds. What was seen adds up over several rounds of start and stop.
 */
#include "message-box-watch.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>

static const int tickMs = 20;
static const int otherModalDeadlineTicks = 5000 / tickMs;

MessageBoxWatch::MessageBoxWatch()
{
	timer.setInterval(tickMs);
	QObject::connect(&timer, &QTimer::timeout, [this] { look(); });
}

void MessageBoxWatch::start()
{
	ticksWithOtherModal = 0;
	timer.start();
}

void MessageBoxWatch::stop()
{
	timer.stop();
}

void MessageBoxWatch::look()
{
	for (QWidget *widget : QApplication::topLevelWidgets()) {
		QMessageBox *box = qobject_cast<QMessageBox *>(widget);
		if (!box || !box->isVisible())
			continue;
		SeenBox entry;
		entry.title = box->windowTitle();
		entry.text = box->text();
		entry.icon = box->icon();
		entry.buttons = box->standardButtons();
		// Without the first test, a box with neither a default nor an OK button would compare null
		// with null and count as true.
		entry.okIsDefault = box->defaultButton() && box->defaultButton() == box->button(QMessageBox::Ok);
		entry.hasParent = box->parentWidget() != nullptr;
		entry.modal = box->isModal();
		entry.picture = box->grab();
		seen.push_back(entry);
		if (QAbstractButton *ok = box->button(QMessageBox::Ok))
			ok->click();
		// A box that OK did not close (or that has none) must still not hang the test.
		if (box->isVisible())
			box->done(0);
		// One box a tick, as answering it may have destroyed other widgets in the list.
		return;
	}

	QWidget *modal = QApplication::activeModalWidget();
	if (!modal) {
		ticksWithOtherModal = 0;
		return;
	}
	if (++ticksWithOtherModal < otherModalDeadlineTicks)
		return;
	ticksWithOtherModal = 0;
	otherModalWindowsClosed++;
	modal->close();
}

QStringList visibleWindows()
{
	QStringList titles;
	for (QWidget *widget : QApplication::topLevelWidgets()) {
		if (widget->isVisible())
			titles << widget->windowTitle();
	}
	return titles;
}
