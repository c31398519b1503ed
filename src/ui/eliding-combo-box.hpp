#pragma once

#include <QComboBox>

// A selector of a fixed small width: a current text too long for it is shown elided, with the whole text as the tool
// tip. currentText() stays the whole text.
class ElidingComboBox : public QComboBox {
	Q_OBJECT

public:
	explicit ElidingComboBox(QWidget *parent);

protected:
	void paintEvent(QPaintEvent *event) override;

private slots:
	void onCurrentTextChanged(const QString &text);
};
