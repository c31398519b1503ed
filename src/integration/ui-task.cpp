#include "ui-task.hpp"
#include "interrupts.hpp"

#include <obs.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <atomic>
#include <memory>

namespace {

// Read where work is queued, on any thread.
std::atomic<bool> tasksOpen{true};
// The plug-in's work on this thread's stack.
thread_local int depth = 0;

void runOnce(const std::function<void()> &work);

// A timer rather than a posted event: OBS's own sendPostedEvents, which found the work, would run a posted one at once
// again.
void runLater(std::function<void()> work)
{
	QTimer::singleShot(0, QCoreApplication::instance(), [work = std::move(work)] { runOnce(work); });
}

void runOnce(const std::function<void()> &work)
{
	if (!tasksOpen)
		return;
	if ((UiWork::underWay() || insideInterruptHandler()) && QCoreApplication::instance()) {
		runLater(work);
		return;
	}
	const UiWork running;
	work();
}

void runQueued(void *param)
{
	const std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()> *>(param));
	runOnce(*work);
}

} // namespace

UiWork::UiWork()
{
	depth++;
}

UiWork::~UiWork()
{
	depth--;
}

bool UiWork::underWay()
{
	return depth > 0;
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
			QCoreApplication::instance(), [work = std::move(work)] { runOnce(work); },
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
