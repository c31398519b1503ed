#include "front-end.hpp"
#include "frontend-slots.hpp"

#include <algorithm>

#include <QAction>
#include <QMenuBar>

#include <windows.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

using Slot = void (*)();

template <int N>
void unservedSlot()
{
	std::fprintf(stderr, "front end: slot %d of the callbacks object was called, which this host does not serve\n",
		     N);
	std::fflush(stderr);
	std::abort();
}

template <int... N>
std::array<Slot, sizeof...(N)> unservedSlots(std::integer_sequence<int, N...>)
{
	return {&unservedSlot<N>...};
}

} // namespace

FrontEnd::FrontEnd()
{
	window.setWindowTitle(QStringLiteral("OBS"));
	tools = window.menuBar()->addMenu(QStringLiteral("&Tools"));
	window.resize(640, 360);
	window.show();

	static std::array<Slot, frontendSlotCount> table = [] {
		std::array<Slot, frontendSlotCount> entries =
			unservedSlots(std::make_integer_sequence<int, frontendSlotCount>());
		entries[destructorSlot.index] = reinterpret_cast<Slot>(&FrontEnd::release);
		entries[addToolsMenuItemSlot.index] = reinterpret_cast<Slot>(&FrontEnd::addToolsMenuItem);
		entries[addEventCallbackSlot.index] = reinterpret_cast<Slot>(&FrontEnd::addEventCallback);
		entries[removeEventCallbackSlot.index] = reinterpret_cast<Slot>(&FrontEnd::removeEventCallback);
		return entries;
	}();
	callbacks = {table.data(), this};
}

FrontEnd::~FrontEnd()
{
	if (setCallbacks)
		setCallbacks(nullptr);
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

bool FrontEnd::pressToolsEntry(const QString &text)
{
	for (QAction *action : tools->actions()) {
		if (action->text() == text) {
			action->trigger();
			return true;
		}
	}
	return false;
}

FrontEnd::CallbacksObject *FrontEnd::release(CallbacksObject *self, unsigned int)
{
	return self;
}

void FrontEnd::addToolsMenuItem(CallbacksObject *self, const char *name, obs_frontend_cb callback, void *data)
{
	QAction *action = self->owner->tools->addAction(QString::fromUtf8(name));
	QObject::connect(action, &QAction::triggered, [callback, data] { callback(data); });
}

void FrontEnd::addEventCallback(CallbacksObject *self, obs_frontend_event_cb callback, void *data)
{
	self->owner->eventCallbacks.emplace_back(callback, data);
}

void FrontEnd::removeEventCallback(CallbacksObject *self, obs_frontend_event_cb callback, void *data)
{
	auto &kept = self->owner->eventCallbacks;
	kept.erase(std::remove(kept.begin(), kept.end(), std::make_pair(callback, data)), kept.end());
}
