#pragma once

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QList>
#include <QString>
#include <QTextDocument>
#include <QWidget>

#include <stdexcept>

// Finds the one child of the given type whose accessible name is name: the name a screen reader announces, which is
// the widget's accessible name or else its visible text. Fails the test (and returns null) unless exactly one matches.
template <typename T>
T *findNamed(QWidget *root, const QString &name)
{
	if (!root) {
		ADD_FAILURE() << "no window to find '" << name.toStdString() << "' in";
		return nullptr;
	}
	QList<T *> found;
	for (T *widget : root->findChildren<T *>()) {
		QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
		if (accessible && accessible->text(QAccessible::Name) == name)
			found.append(widget);
	}
	if (found.size() != 1) {
		ADD_FAILURE() << found.size() << " widgets named '" << name.toStdString() << "'";
		return nullptr;
	}
	return found.front();
}

// The widget that the label of that text names for a screen reader (its buddy); fails the test when there is none.
template <typename T>
T *labelledBy(QWidget *root, const QString &labelText)
{
	QLabel *label = findNamed<QLabel>(root, labelText);
	T *widget = label ? qobject_cast<T *>(label->buddy()) : nullptr;
	if (!widget)
		ADD_FAILURE() << "the label '" << labelText.toStdString() << "' names no such widget";
	return widget;
}

// The widget, or an exception that fails the current test when it is missing: a test must not go on to crash on it.
template <typename T>
T *present(T *widget)
{
	if (!widget)
		throw std::runtime_error("a widget the test needs is missing");
	return widget;
}

// The text a widget's tool tip shows: Qt renders a tool tip that looks like markup as rich text.
inline QString shownToolTip(const QWidget *widget)
{
	const QString tip = widget->toolTip();
	if (!Qt::mightBeRichText(tip))
		return tip;
	QTextDocument document;
	document.setHtml(tip);
	return document.toPlainText();
}
