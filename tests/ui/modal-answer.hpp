#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

class QWidget;

// Answers the next modal window of the given title from a timer, as the user would. The code under test waits for it
// in a nested event loop, so an answer that never comes must not hang the test: when the window has not appeared by
// the deadline, or the answer left it open, the test fails and every modal window is closed.
class ModalAnswer {
public:
	ModalAnswer(const QString &title, std::function<void(QWidget *)> answer, int deadlineMs = 5000);
	// Fails the test when no such window appeared.
	~ModalAnswer();
	ModalAnswer(const ModalAnswer &) = delete;
	ModalAnswer &operator=(const ModalAnswer &) = delete;

	bool answered() const { return done; }

private:
	void poll();
	void expire();

	QString title;
	std::function<void(QWidget *)> answer;
	QTimer pollTimer;
	QTimer deadline;
	bool done = false;
};

// Fails the test when a modal window opens that no live ModalAnswer waits for, and closes it, so that a dialog the
// test did not foresee cannot hang it. Windows for which ignored is true are left alone.
class UnexpectedModalGuard {
public:
	explicit UnexpectedModalGuard(std::function<bool(QWidget *)> ignored);
	UnexpectedModalGuard(const UnexpectedModalGuard &) = delete;
	UnexpectedModalGuard &operator=(const UnexpectedModalGuard &) = delete;

private:
	QTimer pollTimer;
};

// Closes every open modal window: rejects dialogs, closes the rest.
void closeModalWindows();
