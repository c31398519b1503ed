#pragma once

#include <QMessageBox>
#include <QPixmap>
#include <QString>
#include <QTimer>

#include <vector>

struct SeenBox {
	QString title;
	QString text;
	QMessageBox::Icon icon = QMessageBox::NoIcon;
	QMessageBox::StandardButtons buttons;
	bool okIsDefault = false;
	bool hasParent = false;
	bool modal = false;
	QPixmap picture;
};

// Watches the event loop of a blocking call (a box's exec runs one) for message boxes: records each as it was
// shown, then presses its OK. Any other modal window still open after a deadline is closed and counted.
class MessageBoxWatch {
public:
	MessageBoxWatch();
	void start();
	void stop();

	std::vector<SeenBox> seen;
	int otherModalWindowsClosed = 0;

private:
	void look();

	QTimer timer;
	int ticksWithOtherModal = 0;
};

// The titles of the top-level windows that are visible now.
QStringList visibleWindows();
