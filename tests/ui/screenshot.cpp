/*
 * Renders a widget to a pixmap and saves it as a PNG under the given name, creating the folder
 * first; each step that fails is a test failure.
 */
#include "screenshot.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QPixmap>
#include <QString>
#include <QWidget>

void saveScreenshot(QWidget *widget, const QString &name)
{
	const QString folder = QStringLiteral(QUICKMUSTER_SCREENSHOT_DIR);
	ASSERT_TRUE(QDir().mkpath(folder)) << folder.toStdString();
	const QPixmap picture = widget->grab();
	ASSERT_FALSE(picture.isNull()) << name.toStdString();
	const QString file = folder + QStringLiteral("/") + name + QStringLiteral(".png");
	EXPECT_TRUE(picture.save(file)) << file.toStdString();
}
