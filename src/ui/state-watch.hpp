#pragma once

#include <QObject>

#include <functional>

class QTimer;
class QWidget;

// Keeps a widget's view of the entries' states current while it is shown, and costs nothing while it is hidden:
// onChange runs when it is shown, whenever a state may have changed, and every second for what changes without
// anyone hearing of it (a file that comes or goes, a delay counting down).
class StateWatch : public QObject {
	Q_OBJECT

public:
	StateWatch(QWidget *watched, std::function<void()> onChange);
	~StateWatch() override;

protected:
	bool eventFilter(QObject *object, QEvent *event) override;

private:
	void stopListening();

	std::function<void()> onChange;
	QTimer *timer;
	int listener = 0;
};
