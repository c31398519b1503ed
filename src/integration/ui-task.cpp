#include "ui-task.hpp"

#include <obs.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <memory>

// Read where work is queued, on any thread.
static std::atomic<bool> tasksOpen{true};

static void runQueued(void *param)
{
	std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()> *>(param));
	if (tasksOpen)
		(*work)();
}

void queueOnUiThread(std::function<void()> work)
{
	if (!tasksOpen)
		return;
	// OBS runs a task queued from its UI thread at once, inside the caller: an output's front-end event, which
	// every other listener (obs-websocket's clients among them) would hear only after the launch, or a rerouted
	// hotkey, with libobs's hotkey lock held. From there the work waits for the event loop instead.
	if (obs_in_task_thread(OBS_TASK_UI) && QCoreApplication::instance()) {
		QMetaObject::invokeMethod(
			QCoreApplication::instance(),
			[work = std::move(work)] {
				if (tasksOpen)
					work();
			},
			Qt::QueuedConnection);
		return;
	}
	obs_queue_task(OBS_TASK_UI, runQueued, new std::function<void()>(std::move(work)), false);
}

void closeUiTasks()
{
	tasksOpen = false;
}

void openUiTasks()
{
	tasksOpen = true;
}
