#pragma once

// Before libobs's headers: outside MSVC they take SSE from SIMDe, whose native aliases clash with the intrinsics that
// windows.h declares when it comes second.
#include <windows.h>

#include <QDockWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QString>

#include <obs-frontend-api.h>
#include <obs.h>
#include <util/config-file.h>

#include <utility>
#include <vector>

// OBS's main window as the module meets it: a Tools menu, a Docks menu, the front-end events, and the callbacks
// object through which obs-frontend-api.dll forwards the module's obs_frontend_* calls. That object is laid out as MSVC
// lays out a class with virtual functions: a pointer to a table of function pointers, called with the object as the
// first argument.
class FrontEnd {
public:
	FrontEnd();
	~FrontEnd();
	FrontEnd(const FrontEnd &) = delete;
	FrontEnd &operator=(const FrontEnd &) = delete;

	// Hands the object to obs-frontend-api.dll, as OBS's main window does before any module loads; the destructor
	// takes it back, before obs-frontend-api could call into a host that is gone.
	bool install();
	// Once libobs has started, and before any module loads, OBS takes libobs's UI tasks onto its event loop and
	// reroutes the hotkeys' callbacks there too.
	void serveLibobs();
	// Calls each registered event callback, the newest first, as OBS's main window does.
	void sendEvent(obs_frontend_event event);

	QMainWindow *mainWindow() { return &window; }
	QMenu *toolsMenu() const { return tools; }
	QMenu *docksMenu() const { return docks; }
	// Triggers the Tools menu entry with this text, as a click on it does; false when there is none.
	bool pressToolsEntry(const QString &text);
	// The dock widgets modules added, as long as they live.
	std::vector<QPointer<QDockWidget>> addedDocks;

private:
	struct CallbacksObject {
		void (*const *table)();
		FrontEnd *owner;
	};

	// The object is the host's own, so obs-frontend-api's delete only lets it go.
	static CallbacksObject *release(CallbacksObject *self, unsigned int flags);
	static void *getMainWindow(CallbacksObject *self);
	static config_t *getGlobalConfig(CallbacksObject *self);
	static void addToolsMenuItem(CallbacksObject *self, const char *name, obs_frontend_cb callback, void *data);
	// OBS 29's call: the module's own dock widget, which stays where the module put it; its toggle goes into the
	// Docks menu, and is what the call returns.
	static void *addDock(CallbacksObject *self, void *dock);
	// OBS 30's calls: the front end wraps the module's widget in a dock of its own, named by the id, and deletes
	// both when the module takes the id back. An id already taken is refused.
	static bool addDockById(CallbacksObject *self, const char *id, const char *title, void *widget);
	static void removeDock(CallbacksObject *self, const char *id);
	static void addEventCallback(CallbacksObject *self, obs_frontend_event_cb callback, void *data);
	static void removeEventCallback(CallbacksObject *self, obs_frontend_event_cb callback, void *data);

	QMainWindow window;
	QMenu *tools;
	QMenu *docks;
	CallbacksObject callbacks;
	// OBS's global settings as a first start leaves them: nothing saved, no dock layout.
	config_t *globalConfig = nullptr;
	std::vector<std::pair<obs_frontend_event_cb, void *>> eventCallbacks;
	void (*setCallbacks)(void *) = nullptr;
};
