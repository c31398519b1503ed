/*
 * Shows one line cut to the label's width. text() keeps the whole string and paintEvent elides it
 * anew each time; fitToolTip runs after showText and after a resize, the two places where the fit
 * is checked.
 */
#include "eliding-label.hpp"
#include "plain-tool-tip.hpp"

#include <QPainter>
#include <QStyle>

ElidingLabel::ElidingLabel(QWidget *parent) : QLabel(parent)
{
	setTextFormat(Qt::PlainText);
	setWordWrap(false);
	// Ignored lets a layout choose the width whatever the text's length.
	setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ElidingLabel::showText(const QString &text)
{
	if (this->text() != text)
		setText(text);
	fitToolTip();
}

QSize ElidingLabel::minimumSizeHint() const
{
	// Room for the ellipsis alone, so a long text sets no minimum width.
	return {fontMetrics().horizontalAdvance(QStringLiteral("\u2026")), QLabel::minimumSizeHint().height()};
}

void ElidingLabel::paintEvent(QPaintEvent *)
{
	QPainter painter(this);
	const QRect room = contentsRect();
	style()->drawItemText(&painter, room, int(alignment()), palette(), isEnabled(),
			      fontMetrics().elidedText(text(), Qt::ElideRight, room.width()), foregroundRole());
}

void ElidingLabel::resizeEvent(QResizeEvent *event)
{
	QLabel::resizeEvent(event);
	fitToolTip();
}

void ElidingLabel::fitToolTip()
{
	const bool elided = fontMetrics().horizontalAdvance(text()) > contentsRect().width();
	setToolTip(elided ? plainToolTip(text()) : QString());
}
