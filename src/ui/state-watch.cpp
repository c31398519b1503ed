/*
 * Drives one callback from three sources, namely the show event, state changes and a timer, by
 * filtering the watched widget's events.
 */
#include "state-watch.hpp"

#include "launch/launch.hpp"

#include <QEvent>
#include <QTimer>
#include <QWidget>

StateWatch::StateWatch(QWidget *watched, std::function<void()> changed)
    : QObject(watched), onChange(std::move(changed)), timer(new QTimer(this))
{
	timer->setInterval(1000);
	connect(timer, &QTimer::timeout, this, [this] { onChange(); });
	watched->installEventFilter(this);
}

StateWatch::~StateWatch()
{
	stopListening();
}

bool StateWatch::eventFilter(QObject *object, QEvent *event)
{
	if (event->type() == QEvent::Show) {
		// A second Show without a Hide must not register again, as the first id would be
		// overwritten and could not be removed.
		if (!listener)
			listener = addStateChangeListener([this] { onChange(); });
		timer->start();
		onChange();
	} else if (event->type() == QEvent::Hide) {
		timer->stop();
		stopListening();
	}
	return QObject::eventFilter(object, event);
}

void StateWatch::stopListening()
{
	if (listener)
		removeStateChangeListener(listener);
	listener = 0;
}
