#pragma once

class QByteArray;

// Whether an object that the model reads (the top level, a loadout, a program) holds one key twice. QJsonDocument
// keeps only the last of them, so the text itself is looked at; it must be text that QJsonDocument read as an object.
bool hasRepeatedKeys(const QByteArray &text);
