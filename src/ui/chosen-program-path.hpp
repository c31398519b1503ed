#pragma once

#include <QString>

class QWidget;

// The path an entry keeps of a file the file dialog chose: the one the programs started find it by. Where they cannot
// find it by any path known here (inside a Flatpak sandbox, a file that only the document portal lends), a message box
// over parent says which folder to grant OBS, and the path is empty.
QString storedProgramPath(QWidget *parent, const QString &chosen);
