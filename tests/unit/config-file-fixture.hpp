#pragma once

// What the tests of an entry's keys share: a config.json of one entry as this version writes it, and the file read
// and written whole.
#include "config/config.hpp"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <string>
#include <vector>

QByteArray readAll(const QString &path);
bool writeAll(const QString &path, const QByteArray &contents);

// config.json as this version writes it: the loadout "Stream", current, holding one entry whose keys are these lines
// (`"key": value` each, in the order written, which is by name).
QByteArray oneEntryConfigText(const std::vector<std::string> &entryKeys);

// A configuration's JSON holding one loadout of that one program object, given as JSON text.
QJsonObject oneEntryConfigJson(const std::string &program);

// The one entry of the configuration's one loadout, as that JSON reads; nothing when it holds not exactly one.
std::optional<ProgramEntry> onlyEntryRead(const QJsonObject &object);

// config.json written with that text, read, and written back: the configuration read and the file's text then. A read
// that kept a copy of the file fails the test.
struct WrittenBack {
	Config config;
	std::string text;
};
WrittenBack writtenBack(const QString &path, const QByteArray &text);
