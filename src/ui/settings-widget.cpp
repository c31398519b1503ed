#include "settings-widget.hpp"

#include "plugin/settings-window-pointer.hpp"

SettingsWidget::SettingsWidget(QWidget *parent) : QWidget(parent)
{
	settingsWindow = this;
}

SettingsWidget::~SettingsWidget()
{
	settingsWindow = nullptr;
}
