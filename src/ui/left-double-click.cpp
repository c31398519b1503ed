/*
 * Drops double clicks of other buttons in an event filter before the view handles them.
 */
#include "left-double-click.hpp"

#include <QAbstractItemView>
#include <QEvent>
#include <QMouseEvent>

namespace {

class OtherDoubleClicksDropped : public QObject {
public:
	using QObject::QObject;

protected:
	bool eventFilter(QObject *watched, QEvent *event) override
	{
		if (event->type() == QEvent::MouseButtonDblClick &&
		    static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
			return true;
		return QObject::eventFilter(watched, event);
	}
};

} // namespace

void takeOnlyLeftDoubleClicks(QAbstractItemView *view)
{
	// Item views get their mouse events through the viewport; the view, as parent, deletes the
	// filter.
	view->viewport()->installEventFilter(new OtherDoubleClicksDropped(view));
}
