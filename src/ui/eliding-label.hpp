#pragma once

#include <QLabel>

// One line of plain text of a fixed height that never widens or wraps its window: what does not fit is elided, with
// the whole text as the tool tip. text() stays whole.
class ElidingLabel : public QLabel {
	Q_OBJECT

public:
	explicit ElidingLabel(QWidget *parent);

	void showText(const QString &text);
	QSize minimumSizeHint() const override;

protected:
	void paintEvent(QPaintEvent *event) override;
	void resizeEvent(QResizeEvent *event) override;

private:
	void fitToolTip();
};
