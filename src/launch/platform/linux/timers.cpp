// Timers on Qt's event loop, where the rest of the Linux backend's watches run. One object of the module's own starts
// them and runs their callbacks, so that once they are cancelled nothing of the module is left with Qt.
#include "launch/platform/linux/backend.hpp"
#include "launch/platform/timers.hpp"

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <QTimerEvent>

#include <map>

namespace {

struct Pending {
	int qtTimer = 0; // 0 when no event loop runs on this thread: it never fires
	std::function<void()> callback;
};

std::map<timers::Id, Pending> pending;
timers::Id lastId = 0;

class TimerHost : public QObject {
protected:
	void timerEvent(QTimerEvent *event) override
	{
		killTimer(event->timerId());
		for (auto it = pending.begin(); it != pending.end(); ++it) {
			if (it->second.qtTimer == event->timerId()) {
				// Out of the table first: the callback may schedule or cancel timers.
				const std::function<void()> callback = std::move(it->second.callback);
				pending.erase(it);
				callback();
				return;
			}
		}
	}
};

std::unique_ptr<TimerHost> host;

} // namespace

namespace platform::nix {

bool onEventLoopThread()
{
	const QCoreApplication *app = QCoreApplication::instance();
	return app && QThread::currentThread() == app->thread();
}

void stopTimers()
{
	pending.clear();
	host.reset();
}

} // namespace platform::nix

namespace timers {

Clock::time_point now()
{
	return Clock::now();
}

Id schedule(std::chrono::milliseconds delay, std::function<void()> callback)
{
	int qtTimer = 0;
	if (platform::nix::onEventLoopThread()) {
		if (!host)
			host = std::make_unique<TimerHost>();
		qtTimer = host->startTimer(delay, Qt::PreciseTimer);
	}
	pending[++lastId] = {qtTimer, std::move(callback)};
	return lastId;
}

void cancel(Id id)
{
	auto found = pending.find(id);
	if (found == pending.end())
		return;
	if (found->second.qtTimer != 0)
		host->killTimer(found->second.qtTimer);
	pending.erase(found);
}

} // namespace timers
