/*
 * Stands in for OBS's main window so that a module can be loaded without OBS. A hand-built
 * function table receives the module's front-end calls, and each function finds its FrontEnd
 * through the owner pointer beside the table. Calls about menus, docks and events change that
 * object's state, which sendEvent and pressToolsEntry then use to call back into the module.
 * install comes before libobs starts and serveLibobs after it.
 */
#include "front-end.hpp"
#include "frontend-slots.hpp"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QThread>

#include <windows.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

using Slot = void (*)();

// Each slot gets an instance of its own, because a call carries nothing that tells which slot it
// came through.
template <int N>
void unservedSlot()
{
	std::fprintf(stderr, "front end: slot %d of the callbacks object was called, which this host does not serve\n",
		     N);
	// abort need not flush open streams, so the message has to be out before it.
	std::fflush(stderr);
	std::abort();
}

template <int... N>
std::array<Slot, sizeof...(N)> unservedSlots(std::integer_sequence<int, N...>)
{
	return {&unservedSlot<N>...};
}

// As OBS's application runs a task: queued from another thread, at once on its own.
void runUiTask(obs_task_t task, void *param, bool wait)
{
	// A blocking queued call to the thread it is made from would deadlock, so waiting is asked for
	// only from elsewhere. On the UI thread the automatic connection runs the task directly, which
	// satisfies wait anyway.
	const bool elsewhere = QThread::currentThread() != qApp->thread();
	QMetaObject::invokeMethod(
		qApp, [task, param] { task(param); },
		wait && elsewhere ? Qt::BlockingQueuedConnection : Qt::AutoConnection);
}

// A hotkey's press, from libobs's hotkey thread, reaches its callback on the UI thread.
void routeHotkey(void *, obs_hotkey_id id, bool pressed)
{
	// The values are captured by copy, since the hotkey thread does not wait for the queued call
	// to run.
	QMetaObject::invokeMethod(qApp, [id, pressed] { obs_hotkey_trigger_routed_callback(id, pressed); });
}

} // namespace

FrontEnd::FrontEnd()
{
	window.setWindowTitle(QStringLiteral("OBS"));
	tools = window.menuBar()->addMenu(QStringLiteral("&Tools"));
	docks = window.menuBar()->addMenu(QStringLiteral("&Docks"));
	window.resize(640, 360);
	window.show();

	// Built once and shared by every FrontEnd, as it holds only functions. All slots are filled
	// first, so an index without a function of its own ends in unservedSlot and not in a jump
	// through null.
	static std::array<Slot, frontendSlotCount> table = [] {
		std::array<Slot, frontendSlotCount> entries =
			unservedSlots(std::make_integer_sequence<int, frontendSlotCount>());
		// In the x64 calling convention the object pointer is passed like an ordinary first
		// argument, so a static function that takes self can stand where a virtual method is
		// expected.
		entries[destructorSlot.index] = reinterpret_cast<Slot>(&FrontEnd::release);
		entries[getMainWindowSlot.index] = reinterpret_cast<Slot>(&FrontEnd::getMainWindow);
		entries[addToolsMenuItemSlot.index] = reinterpret_cast<Slot>(&FrontEnd::addToolsMenuItem);
		entries[addDockSlot.index] = reinterpret_cast<Slot>(&FrontEnd::addDock);
		entries[addDockByIdSlot.index] = reinterpret_cast<Slot>(&FrontEnd::addDockById);
		entries[removeDockSlot.index] = reinterpret_cast<Slot>(&FrontEnd::removeDock);
		entries[getGlobalConfigSlot.index] = reinterpret_cast<Slot>(&FrontEnd::getGlobalConfig);
		entries[addEventCallbackSlot.index] = reinterpret_cast<Slot>(&FrontEnd::addEventCallback);
		entries[removeEventCallbackSlot.index] = reinterpret_cast<Slot>(&FrontEnd::removeEventCallback);
		return entries;
	}();
	callbacks = {table.data(), this};
	config_open_string(&globalConfig, "");
}

FrontEnd::~FrontEnd()
{
	// Null when install did not find the entry point. Otherwise this call makes obs-frontend-api
	// run release on the callbacks object, so it has to happen while that object and the table
	// still exist.
	if (setCallbacks)
		setCallbacks(nullptr);
	config_close(globalConfig);
}

bool FrontEnd::install()
{
	// The one C++ entry of obs-frontend-api.dll, under its MSVC name.
	HMODULE api = LoadLibraryW(L"obs-frontend-api.dll");
	if (!api)
		return false;
	setCallbacks = reinterpret_cast<void (*)(void *)>(reinterpret_cast<Slot>(
		GetProcAddress(api, "?obs_frontend_set_callbacks_internal@@YAXPEAUobs_frontend_callbacks@@@Z")));
	if (!setCallbacks)
		return false;
	setCallbacks(&callbacks);
	return true;
}

void FrontEnd::serveLibobs()
{
	obs_set_ui_task_handler(runUiTask);
	obs_hotkey_set_callback_routing_func(routeHotkey, nullptr);
	obs_hotkey_enable_callback_rerouting(true);
}

void FrontEnd::sendEvent(obs_frontend_event event)
{
	// A callback may take itself back while it runs.
	const auto kept = eventCallbacks;
	for (auto callback = kept.rbegin(); callback != kept.rend(); ++callback)
		callback->first(event, callback->second);
}

bool FrontEnd::pressToolsEntry(const QString &text)
{
	for (QAction *action : tools->actions()) {
		// The comparison is exact, so a mnemonic's & in the entry's text counts too.
		if (action->text() == text) {
			action->trigger();
			return true;
		}
	}
	return false;
}

FrontEnd::CallbacksObject *FrontEnd::release(CallbacksObject *self, unsigned int)
{
	// A deleting destructor returns the object's address. The flag that asks for the memory to be
	// freed is ignored, as the object is a member of FrontEnd.
	return self;
}

void *FrontEnd::getMainWindow(CallbacksObject *self)
{
	return &self->owner->window;
}

config_t *FrontEnd::getGlobalConfig(CallbacksObject *self)
{
	return self->owner->globalConfig;
}

void FrontEnd::addToolsMenuItem(CallbacksObject *self, const char *name, obs_frontend_cb callback, void *data)
{
	QAction *action = self->owner->tools->addAction(QString::fromUtf8(name));
	QObject::connect(action, &QAction::triggered, [callback, data] { callback(data); });
}

void *FrontEnd::addDock(CallbacksObject *self, void *dock)
{
	auto *widget = static_cast<QDockWidget *>(dock);
	self->owner->addedDocks.emplace_back(widget);
	QAction *toggle = widget->toggleViewAction();
	self->owner->docks->addAction(toggle);
	return toggle;
}

bool FrontEnd::addDockById(CallbacksObject *self, const char *id, const char *title, void *widget)
{
	FrontEnd *owner = self->owner;
	const QString name = QString::fromUtf8(id);
	// Direct children only, so a widget deeper in the window that has the same name does not block
	// the id.
	if (owner->window.findChild<QDockWidget *>(name, Qt::FindDirectChildrenOnly))
		return false;
	auto *dock = new QDockWidget(QString::fromUtf8(title), &owner->window);
	dock->setObjectName(name);
	// setWidget makes the dock the widget's parent, which is why deleting the dock in removeDock
	// deletes the module's widget with it.
	dock->setWidget(static_cast<QWidget *>(widget));
	// The dock is never given an area of the main window, so it floats, and it stays hidden until
	// its toggle is triggered.
	dock->setFloating(true);
	dock->hide();
	owner->addedDocks.emplace_back(dock);
	owner->docks->addAction(dock->toggleViewAction());
	return true;
}

void FrontEnd::removeDock(CallbacksObject *self, const char *id)
{
	// An unknown id finds null, and deleting null does nothing. The toggle belongs to the dock, so
	// its entry leaves the Docks menu along with it.
	delete self->owner->window.findChild<QDockWidget *>(QString::fromUtf8(id), Qt::FindDirectChildrenOnly);
}

void FrontEnd::addEventCallback(CallbacksObject *self, obs_frontend_event_cb callback, void *data)
{
	self->owner->eventCallbacks.emplace_back(callback, data);
}

void FrontEnd::removeEventCallback(CallbacksObject *self, obs_frontend_event_cb callback, void *data)
{
	auto &kept = self->owner->eventCallbacks;
	// Function and data must both match, so the same function registered with other data stays.
	kept.erase(std::remove(kept.begin(), kept.end(), std::make_pair(callback, data)), kept.end());
}
