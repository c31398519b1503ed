/*
 * Escapes the text and wraps it in a paragraph that keeps its blanks and line breaks.
 */
#include "plain-tool-tip.hpp"

#include <QString>

QString plainToolTip(const QString &text)
{
	// Stays empty, as Qt shows no tool tip for an empty text.
	if (text.isEmpty())
		return text;
	return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}
