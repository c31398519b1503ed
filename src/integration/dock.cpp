#include "dock.hpp"
#include "dock-widget.hpp"

#include "ui/locale-texts.hpp"

#include <obs-config.h>
#include <obs.h>
#include <obs-frontend-api.h>
#include <util/config-file.h>

#include <QByteArray>
#include <QDockWidget>
#include <QMainWindow>
#include <QPointer>

// Added while the module loads, before OBS restores its saved dock layout, so that a dock the layout names comes back
// as it was left (docked and shown, hidden, floating). OBS makes a dock the layout does not name floating and hidden
// (a new dock in OBS 30, every dock at the first start of a profile); that one is docked in the right area once OBS
// has loaded, still hidden, so that shown for the first time it is docked there, never floating over the menus.

static bool namedInSavedLayout = false;

// QMainWindow::saveState writes each dock's object name as QDataStream writes a QString: UTF-16, big-endian.
static bool savedLayoutNames(const QString &objectName)
{
	// OBS 31 keeps the layout in the user's configuration, which this API level cannot reach, and deprecates the
	// global one with a log line: there the dock is taken as not named.
	if (obs_get_version() >= MAKE_SEMANTIC_VERSION(31, 0, 0))
		return false;
	config_t *config = obs_frontend_get_global_config();
	const char *state = config ? config_get_string(config, "BasicWindow", "DockState") : nullptr;
	if (!state)
		return false;
	QByteArray name;
	for (const QChar letter : objectName) {
		name.append(static_cast<char>(letter.unicode() >> 8));
		name.append(static_cast<char>(letter.unicode() & 0xff));
	}
	return QByteArray::fromBase64(QByteArray(state)).contains(name);
}

static void placeFrame(QDockWidget *frame)
{
	auto *window = static_cast<QMainWindow *>(obs_frontend_get_main_window());
	if (!frame || !window || namedInSavedLayout)
		return;
	const bool shown = frame->isVisible();
	window->addDockWidget(Qt::RightDockWidgetArea, frame);
	frame->setFloating(false);
	frame->setVisible(shown);
}

// OBS 30 takes a plain widget by id and deprecates the older call; OBS 29 knows only a dock widget of the plug-in's.
#if LIBOBS_API_MAJOR_VER >= 30

static const char *const dockId = "quickmuster";
static QPointer<DockWidget> dock;

static QDockWidget *frame()
{
	return dock ? qobject_cast<QDockWidget *>(dock->parentWidget()) : nullptr;
}

void addDock()
{
	namedInSavedLayout = savedLayoutNames(QString::fromUtf8(dockId));
	dock = new DockWidget();
	if (!obs_frontend_add_dock_by_id(dockId, localeText("Dock.Title", "Quickmuster").toUtf8().constData(), dock))
		delete dock;
}

void removeDock()
{
	if (dock)
		obs_frontend_remove_dock(dockId);
}

#else

static QPointer<QDockWidget> dock;

static QDockWidget *frame()
{
	return dock;
}

void addDock()
{
	auto *window = static_cast<QMainWindow *>(obs_frontend_get_main_window());
	if (!window)
		return;
	dock = new QDockWidget(localeText("Dock.Title", "Quickmuster"), window);
	dock->setObjectName(QStringLiteral("quickmusterDockFrame"));
	namedInSavedLayout = savedLayoutNames(dock->objectName());
	dock->setWidget(new DockWidget(dock));
	// OBS 29 only lists the dock: one outside the window's dock areas is neither restored nor docked back.
	window->addDockWidget(Qt::RightDockWidgetArea, dock);
	dock->hide();
	obs_frontend_add_dock(dock);
}

// Its code goes with the module: the dock must not outlive it.
void removeDock()
{
	delete dock;
}

#endif

void placeNewDock()
{
	placeFrame(frame());
}
