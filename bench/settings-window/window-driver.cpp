/*
 * Opens, inspects and closes the settings window from the calling thread, which also has to run
 * its events. An event filter on the application records the window's paint; openUntilPainted
 * clears that record, triggers the opening and pumps events until it is set or 10 seconds pass.
 * watchFirstPaints has to run first, because the record is reached through a pointer that starts
 * out null.
 */
#include "window-driver.hpp"

#include "plugin/settings-menu.hpp"
#include "ui/settings-window-pointer.hpp"
#include "ui/settings-widget.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>

constexpr qint64 paintLimitMs = 10000;

namespace {

// Tells when the settings window has painted itself since it was last reset.
class FirstPaintWatch : public QObject {
public:
	using QObject::QObject;
	bool painted = false;

protected:
	bool eventFilter(QObject *watched, QEvent *event) override
	{
		// An application-wide filter sees an event before its receiver does, so false is needed to
		// let the paint through.
		if (event->type() == QEvent::Paint && watched == settingsWindow)
			painted = true;
		return false;
	}
};

FirstPaintWatch *paintWatch;

} // namespace

void watchFirstPaints(QApplication &application)
{
	// The application is the parent, so it owns the watch and deletes it.
	paintWatch = new FirstPaintWatch(&application);
	application.installEventFilter(paintWatch);
}

bool openUntilPainted()
{
	paintWatch->painted = false;
	openSettingsWindow();
	QElapsedTimer waited;
	waited.start();
	while (!paintWatch->painted && waited.elapsed() < paintLimitMs)
		QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
	return paintWatch->painted;
}

int shownRows()
{
	const QListWidget *list = settingsWindow ? settingsWindow->findChild<QListWidget *>() : nullptr;
	return list ? list->count() : -1;
}

bool closeWindow()
{
	if (!settingsWindow)
		return false;
	settingsWindow->close();
	// Delivers the deferred deletion now instead of waiting for the event loop, so the check below
	// sees its result.
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	return settingsWindow == nullptr;
}
