#pragma once

class QString;

// A tool tip that shows text exactly as it is: Qt reads a tool tip that looks like markup as rich text, so a name or
// path holding "<b>" would otherwise be shown formatted.
QString plainToolTip(const QString &text);
