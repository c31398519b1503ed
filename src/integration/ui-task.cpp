#include "ui-task.hpp"

#include <obs.h>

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
	obs_queue_task(OBS_TASK_UI, runQueued, new std::function<void()>(std::move(work)), false);
}

void runOnUiThread(const std::function<void()> &work)
{
	obs_queue_task(OBS_TASK_UI, runWaited, const_cast<std::function<void()> *>(&work), true);
}
