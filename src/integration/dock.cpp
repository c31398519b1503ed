#include "dock.hpp"
#include "dock-widget.hpp"

#include <obs-config.h>
#include <obs-frontend-api.h>

#include <QDockWidget>
#include <QMainWindow>
#include <QPointer>

// Added while the module loads, before OBS restores its saved dock layout: a dock the layout names comes back as it
// was left (docked and shown, hidden, floating). Until then it is docked in the right area and hidden, so that shown
// for the first time it is docked there, never floating over the menus. OBS 30 takes a plain widget by id and
// deprecates the older call; OBS 29 knows only a dock widget of the plug-in's.
#if LIBOBS_API_MAJOR_VER >= 30

static QPointer<DockWidget> dock;

void addDock()
{
	dock = new DockWidget();
	if (!obs_frontend_add_dock_by_id("quickmuster", "Quickmuster", dock)) {
		delete dock;
		return;
	}
	// OBS makes every new dock floating and hidden.
	if (auto *frame = qobject_cast<QDockWidget *>(dock->parentWidget()))
		frame->setFloating(false);
}

void removeDock()
{
	if (dock)
		obs_frontend_remove_dock("quickmuster");
}

#else

static QPointer<QDockWidget> dock;

void addDock()
{
	auto *window = static_cast<QMainWindow *>(obs_frontend_get_main_window());
	if (!window)
		return;
	dock = new QDockWidget(QStringLiteral("Quickmuster"), window);
	dock->setObjectName(QStringLiteral("quickmusterDockFrame"));
	dock->setWidget(new DockWidget(dock));
	// OBS 29 only lists the dock; a dock outside the window's dock areas is neither restored nor docked back.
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
