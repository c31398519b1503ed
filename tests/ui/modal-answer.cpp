/*
 * Polling timers look for Qt's active modal window and act on it from inside the event loop that
 * the window itself runs. Each answer keeps its title in a shared list while it lives, and the
 * guard reads that list to tell a foreseen window from one it must report and close. A missed
 * deadline and an unexpected window end in the same bounded closing loop.
 */
#include "modal-answer.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QStringList>
#include <QWidget>

static constexpr int pollIntervalMs = 20;

// The titles the live answers wait for; any other modal window is unexpected.
static QStringList awaitedTitles;

ModalAnswer::ModalAnswer(const QString &title_, std::function<void(QWidget *)> answer_, int deadlineMs)
    : title(title_), answer(std::move(answer_))
{
	awaitedTitles.append(title);
	pollTimer.setInterval(pollIntervalMs);
	QObject::connect(&pollTimer, &QTimer::timeout, [this] { poll(); });
	pollTimer.start();
	deadline.setSingleShot(true);
	QObject::connect(&deadline, &QTimer::timeout, [this] { expire(); });
	deadline.start(deadlineMs);
}

ModalAnswer::~ModalAnswer()
{
	// Takes out one occurrence only, so a second live answer for the same title stays awaited.
	awaitedTitles.removeOne(title);
	if (!done)
		ADD_FAILURE() << "no modal window titled '" << title.toStdString() << "' appeared";
}

void ModalAnswer::poll()
{
	QWidget *window = QApplication::activeModalWidget();
	if (done || !window || !window->isVisible() || window->windowTitle() != title)
		return;
	// Marked done and stopped before the answer runs: an answer that spins an event loop would
	// otherwise be called again by the timer.
	done = true;
	pollTimer.stop();
	answer(window);
	// The answer must end the window; the deadline still guards a window that stays open.
	if (!window->isVisible())
		deadline.stop();
}

void ModalAnswer::expire()
{
	pollTimer.stop();
	if (done)
		ADD_FAILURE() << "the answer left the modal window '" << title.toStdString() << "' open";
	else
		ADD_FAILURE() << "no modal window titled '" << title.toStdString() << "' appeared in time";
	// Keeps the destructor from reporting the same missing window twice.
	done = true;
	closeModalWindows();
}

UnexpectedModalGuard::UnexpectedModalGuard(std::function<bool(QWidget *)> ignored)
{
	pollTimer.setInterval(pollIntervalMs);
	QObject::connect(&pollTimer, &QTimer::timeout, [ignored] {
		QWidget *window = QApplication::activeModalWidget();
		if (!window || !window->isVisible() || ignored(window) || awaitedTitles.contains(window->windowTitle()))
			return;
		ADD_FAILURE() << "unexpected modal window '" << window->windowTitle().toStdString() << "'";
		closeModalWindows();
	});
	pollTimer.start();
}

void closeModalWindows()
{
	// Bounded: a window that refuses to close must not keep the test here.
	for (int attempt = 0; attempt < 10; attempt++) {
		QWidget *window = QApplication::activeModalWidget();
		if (!window)
			return;
		if (QDialog *dialog = qobject_cast<QDialog *>(window))
			dialog->reject();
		else
			window->close();
	}
}
