#include "launch-widget.hpp"

LaunchWidget *launchPrompt = nullptr;

LaunchWidget::LaunchWidget(QWidget *parent) : QDialog(parent) {}

void showLaunchPrompt() {}
