#include "eliding-combo-box.hpp"
#include "plain-tool-tip.hpp"

#include <QStyleOptionComboBox>
#include <QStylePainter>

ElidingComboBox::ElidingComboBox(QWidget *parent) : QComboBox(parent)
{
	// Its size comes from the window, not from the longest name.
	setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
	setMinimumContentsLength(8);
	connect(this, &QComboBox::currentTextChanged, this, &ElidingComboBox::onCurrentTextChanged);
}

// As QComboBox paints itself, with the label's text elided to the room the style gives it.
void ElidingComboBox::paintEvent(QPaintEvent *)
{
	QStylePainter painter(this);
	painter.setPen(palette().color(QPalette::Text));
	QStyleOptionComboBox option;
	initStyleOption(&option);
	painter.drawComplexControl(QStyle::CC_ComboBox, option);
	const QRect room = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
	option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, room.width());
	painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void ElidingComboBox::onCurrentTextChanged(const QString &text)
{
	setToolTip(plainToolTip(text));
}
