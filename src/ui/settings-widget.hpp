#pragma once

#include <QWidget>

// The settings window opened from the Tools menu.
class SettingsWidget : public QWidget
{
	Q_OBJECT

public:
	explicit SettingsWidget(QWidget *parent = nullptr);
	~SettingsWidget() override;
};
