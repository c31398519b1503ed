#include "ui-task.hpp"

#include <obs.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <memory>

static void runQueued(void *param)
{
	std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()> *>(param));
	(*work)();
}

static void runWaited(void *param)
{
	(*static_cast<const std::function<void()> *>(param))();
}

void queueOnUiThread(std::function<void()> work)
{
	// OBS runs a task queued from its UI thread at once, inside the caller: an output's front-end event, which
	// every other listener (obs-websocket's clients among them) would hear only after the launch, or a rerouted
	// hotkey, with libobs's hotkey lock held. From there the work waits for the event loop instead.
	if (obs_in_task_thread(OBS_TASK_UI) && QCoreApplication::instance()) {
		QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
		return;
	}
	obs_queue_task(OBS_TASK_UI, runQueued, new std::function<void()>(std::move(work)), false);
}

void runOnUiThread(const std::function<void()> &work)
{
	obs_queue_task(OBS_TASK_UI, runWaited, const_cast<std::function<void()> *>(&work), true);
}
