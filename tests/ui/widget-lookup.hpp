#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QList>
#include <QString>
#include <QWidget>

// Finds the one child of the given type whose accessible name, or else whose own text, is name, as a screen reader
// would tell it. Fails the test (and returns null) when there is none or more than one.
template <typename T>
T *findNamed(QWidget *root, const QString &name)
{
	QList<T *> found;
	for (T *widget : root->findChildren<T *>()) {
		QString shown = widget->accessibleName();
		if (shown.isEmpty()) {
			if (auto *button = qobject_cast<QAbstractButton *>(widget))
				shown = button->text();
			else if (auto *label = qobject_cast<QLabel *>(widget))
				shown = label->text();
		}
		if (shown == name)
			found.append(widget);
	}
	if (found.size() != 1) {
		ADD_FAILURE() << found.size() << " widgets named '" << name.toStdString() << "'";
		return nullptr;
	}
	return found.front();
}
