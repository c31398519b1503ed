#pragma once

#include <QWidget>

// One row of the settings window's program list.
class ProgramListItem : public QWidget
{
	Q_OBJECT

public:
	explicit ProgramListItem(QWidget *parent = nullptr);
};
