#pragma once

class QString;
class QWidget;

// Writes the widget's picture to the screenshot folder of the build tree; fails the test when it cannot.
void saveScreenshot(QWidget *widget, const QString &name);
