/*
 * Turns a Config into a JSON object and back, without touching a file itself. Reading goes down
 * from configFromJson through loadoutFromJson to programFromJson and does not fail: a missing or
 * mistyped value becomes a default. What stood there is then gone from the Config, so
 * readsEveryValue walks the same tree against tables of key types and tells whether mistyped
 * values would be lost. A key therefore has to agree in its reader, its writer and its table row.
 */
#include "config.hpp"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <optional>

// Types are taken strictly: a value of another JSON type reads as the key's default.
static bool readBool(const QJsonObject &object, const char *key, bool fallback)
{
	const QJsonValue value = object.value(QLatin1String(key));
	return value.isBool() ? value.toBool() : fallback;
}

static std::string readString(const QJsonObject &object, const char *key)
{
	const QJsonValue value = object.value(QLatin1String(key));
	return value.isString() ? value.toString().toStdString() : std::string();
}

// A number of seconds from 0 to the longest delay, fractions allowed; anything else reads as none.
static double readDelay(const QJsonObject &object)
{
	// A whole JSON number counts as a double too. 3600 and 2.5 are kept, while 3600.5, -1 and the
	// text "5" read as 0.
	const QJsonValue value = object.value(QLatin1String("delay"));
	const double seconds = value.isDouble() ? value.toDouble() : 0;
	return seconds >= 0 && seconds <= maximumDelay ? seconds : 0;
}

// A whole number from 1 to most; nothing for anything else.
static std::optional<int> wholeNumberUpTo(const QJsonValue &value, int most)
{
	if (!value.isDouble())
		return std::nullopt;
	const double number = value.toDouble();
	// Tested before the cast, since converting a double outside the range of int is undefined.
	// With most at 600, 60.0 gives 60, while 0, 2.5 and 601 give nothing.
	if (number < 1 || number > most || number != std::floor(number))
		return std::nullopt;
	return static_cast<int>(number);
}

// {"port": N} with N a port, or {"seconds": N}; nothing for any other value, of the key's type or not.
static std::optional<ReadyCheck> readyCheckOf(const QJsonValue &value)
{
	const QJsonObject object = value.toObject();
	// toObject turns any other type into an empty object. The size test also refuses {"port": 80,
	// "seconds": 5}, which would otherwise be read as the port alone.
	if (!value.isObject() || object.size() != 1)
		return std::nullopt;
	// An absent key gives an undefined value, which is not a number, so {"seconds": 5} falls
	// through to the second test. {"port": 70000} falls through as well and ends with nothing.
	if (const std::optional<int> port = wholeNumberUpTo(object.value(QLatin1String("port")), 65535))
		return ReadyCheck{ReadyCheck::Kind::port, *port};
	if (const std::optional<int> seconds =
		    wholeNumberUpTo(object.value(QLatin1String("seconds")), longestReadySeconds))
		return ReadyCheck{ReadyCheck::Kind::seconds, *seconds};
	return std::nullopt;
}

// Whether the entry's ready keys, where present, hold values they can be read as: another one reads as the key's
// default, and counts as a value that cannot be read.
static bool readyKeysRead(const QJsonObject &program)
{
	// constFind tells an absent key, which is fine, from one that is present but null, which is
	// not.
	const auto check = program.constFind(QLatin1String("waitUntil"));
	const auto timeout = program.constFind(QLatin1String("readyTimeout"));
	return (check == program.constEnd() || readyCheckOf(*check)) &&
	       (timeout == program.constEnd() || wholeNumberUpTo(*timeout, longestReadyTimeout));
}

static QJsonArray readArray(const QJsonObject &object, const char *key)
{
	const QJsonValue value = object.value(QLatin1String(key));
	return value.isArray() ? value.toArray() : QJsonArray();
}

static ProgramEntry programFromJson(const QJsonObject &object)
{
	ProgramEntry entry;
	entry.path = readString(object, "path");
	entry.executable = readString(object, "executable");
	entry.minimized = readBool(object, "minimized", false);
	entry.arguments = readString(object, "arguments");
	entry.name = readString(object, "name");
	entry.delay = readDelay(object);
	entry.enabled = readBool(object, "enabled", true);
	entry.keepRunning = readBool(object, "keepRunning", false);
	entry.hidden = readBool(object, "hidden", false);
	// "never" is the default, which is not written.
	entry.restart = readString(object, "restart");
	// Cleared so that an entry with "never" compares equal to one whose file lacks the key.
	if (entry.restart == "never")
		entry.restart.clear();
	entry.waitUntil = readyCheckOf(object.value(QLatin1String("waitUntil"))).value_or(ReadyCheck());
	entry.readyTimeout = wholeNumberUpTo(object.value(QLatin1String("readyTimeout")), longestReadyTimeout)
				     .value_or(defaultReadyTimeout);
	return entry;
}

static Loadout loadoutFromJson(const QJsonObject &object)
{
	Loadout loadout;
	loadout.name = readString(object, "name");
	const QJsonArray programs = readArray(object, "programs");
	// Sized once: grown by doubling, a large file's program lists would hold a third more than they use.
	loadout.programs.reserve(static_cast<std::size_t>(programs.size()));
	// An element that is not an object becomes an entry of defaults instead of being skipped.
	for (const QJsonValue &program : programs)
		loadout.programs.push_back(programFromJson(program.toObject()));
	// Strings only; one this version does not know is kept, and ignored where outputs start.
	for (const QJsonValue &output : readArray(object, "launchOn")) {
		if (output.isString())
			loadout.launchOn.push_back(output.toString().toStdString());
	}
	loadout.quitOnStop = readBool(object, "quitOnStop", false);
	return loadout;
}

static QJsonObject programToJson(const ProgramEntry &entry)
{
	QJsonObject program;
	program.insert(QStringLiteral("path"), QString::fromStdString(entry.path));
	program.insert(QStringLiteral("executable"), QString::fromStdString(entry.executable));
	program.insert(QStringLiteral("minimized"), entry.minimized);
	// The keys below are left out when they equal a fresh entry's fields. The fallbacks in
	// programFromJson must match those initial values, or a key left out would come back changed:
	// enabled, for one, is true in both.
	const ProgramEntry defaults;
	if (entry.arguments != defaults.arguments)
		program.insert(QStringLiteral("arguments"), QString::fromStdString(entry.arguments));
	if (entry.name != defaults.name)
		program.insert(QStringLiteral("name"), QString::fromStdString(entry.name));
	if (entry.delay != defaults.delay)
		program.insert(QStringLiteral("delay"), entry.delay);
	if (entry.enabled != defaults.enabled)
		program.insert(QStringLiteral("enabled"), entry.enabled);
	if (entry.keepRunning != defaults.keepRunning)
		program.insert(QStringLiteral("keepRunning"), entry.keepRunning);
	if (entry.hidden != defaults.hidden)
		program.insert(QStringLiteral("hidden"), entry.hidden);
	if (entry.restart != defaults.restart)
		program.insert(QStringLiteral("restart"), QString::fromStdString(entry.restart));
	// Port 8080 is written as {"port": 8080}, the single key readyCheckOf insists on. Any kind
	// other than none and port is written as seconds, so a new kind needs its own case here.
	if (entry.waitUntil.kind != ReadyCheck::Kind::none) {
		const QString kind = entry.waitUntil.kind == ReadyCheck::Kind::port ? QStringLiteral("port")
										    : QStringLiteral("seconds");
		program.insert(QStringLiteral("waitUntil"), QJsonObject{{kind, entry.waitUntil.value}});
	}
	if (entry.readyTimeout != defaultReadyTimeout)
		program.insert(QStringLiteral("readyTimeout"), entry.readyTimeout);
	return program;
}

namespace {

// The type each key is read as, for the values that reading would turn into defaults.
struct KeyType {
	const char *key;
	QJsonValue::Type type;
};

// Each row must name the type that the matching read call accepts. A key missing from its table is
// not checked, and a mistyped value there would go unnoticed.
const KeyType configKeys[] = {{"enabled", QJsonValue::Bool},
			      {"currentLoadout", QJsonValue::String},
			      {"askToLaunch", QJsonValue::Bool},
			      {"autoclose", QJsonValue::Bool},
			      {"loadouts", QJsonValue::Array}};
const KeyType loadoutKeys[] = {{"name", QJsonValue::String},
			       {"programs", QJsonValue::Array},
			       {"launchOn", QJsonValue::Array},
			       {"quitOnStop", QJsonValue::Bool}};
// For waitUntil and readyTimeout the type is only half the test; readyKeysRead checks their
// contents.
const KeyType programKeys[] = {
	{"path", QJsonValue::String},      {"executable", QJsonValue::String}, {"minimized", QJsonValue::Bool},
	{"arguments", QJsonValue::String}, {"name", QJsonValue::String},       {"delay", QJsonValue::Double},
	{"enabled", QJsonValue::Bool},     {"keepRunning", QJsonValue::Bool},  {"hidden", QJsonValue::Bool},
	{"restart", QJsonValue::String},   {"waitUntil", QJsonValue::Object},  {"readyTimeout", QJsonValue::Double}};

} // namespace

// Absent keys pass, since their defaults replace nothing, and keys outside the table are ignored.
// A key holding null fails. The count is deduced from the array, so a new row is covered without
// further change.
template <std::size_t count>
static bool keysHaveTheirTypes(const QJsonObject &object, const KeyType (&keys)[count])
{
	for (const KeyType &key : keys) {
		const auto value = object.constFind(QLatin1String(key.key));
		if (value != object.constEnd() && value->type() != key.type)
			return false;
	}
	return true;
}

// True for an empty array, so a list that is absent or empty passes.
static bool elementsAre(const QJsonArray &array, QJsonValue::Type type)
{
	return std::all_of(array.begin(), array.end(),
			   [type](const QJsonValue &value) { return value.type() == type; });
}

// Goes from the outside in and stops at the first value that does not fit, changing no
// configuration.
bool Config::readsEveryValue(const QJsonObject &object)
{
	if (!keysHaveTheirTypes(object, configKeys))
		return false;
	const QJsonArray loadoutArray = readArray(object, "loadouts");
	// Needed before toObject below: a number in the list would become an empty object, in which no
	// key has a wrong type.
	if (!elementsAre(loadoutArray, QJsonValue::Object))
		return false;
	for (const QJsonValue &loadoutValue : loadoutArray) {
		const QJsonObject loadout = loadoutValue.toObject();
		const QJsonArray programs = readArray(loadout, "programs");
		// readArray gives an empty list for a mistyped "programs" or "launchOn", and elementsAre
		// accepts that. It is the key test that catches those two.
		if (!keysHaveTheirTypes(loadout, loadoutKeys) || !elementsAre(programs, QJsonValue::Object) ||
		    !elementsAre(readArray(loadout, "launchOn"), QJsonValue::String))
			return false;
		for (const QJsonValue &program : programs) {
			if (!keysHaveTheirTypes(program.toObject(), programKeys) || !readyKeysRead(program.toObject()))
				return false;
		}
	}
	return true;
}

// Replaces all the saved settings but leaves the notices and keepFileAsItIs alone. The loadouts
// are built anew with new ids, so pointers from findLoadout and ids taken earlier no longer lead
// to them. Whether currentLoadout names a loadout in the list is not checked.
void Config::configFromJson(const QJsonObject &object)
{
	enabled = readBool(object, "enabled", false);
	currentLoadout = readString(object, "currentLoadout");
	askToLaunch = readBool(object, "askToLaunch", true);
	autoclose = readBool(object, "autoclose", false);
	loadouts.clear();
	const QJsonArray array = readArray(object, "loadouts");
	loadouts.reserve(static_cast<std::size_t>(array.size()));
	for (const QJsonValue &loadout : array)
		loadouts.push_back(loadoutFromJson(loadout.toObject()));
}

// The four settings and the loadout list are written even at their defaults; only keys further
// down are left out. Loadout ids are not written.
QJsonObject Config::configToJson() const
{
	QJsonObject object;
	object.insert(QStringLiteral("enabled"), enabled);
	object.insert(QStringLiteral("currentLoadout"), QString::fromStdString(currentLoadout));
	object.insert(QStringLiteral("askToLaunch"), askToLaunch);
	object.insert(QStringLiteral("autoclose"), autoclose);

	// Built from the inside out: inserting or appending stores a value, not a reference, so each
	// inner array or object must be complete before it goes into the outer one.
	QJsonArray loadoutArray;
	for (const Loadout &loadout : loadouts) {
		QJsonArray programArray;
		for (const ProgramEntry &entry : loadout.programs) {
			programArray.append(programToJson(entry));
		}
		QJsonObject loadoutObject;
		loadoutObject.insert(QStringLiteral("name"), QString::fromStdString(loadout.name));
		loadoutObject.insert(QStringLiteral("programs"), programArray);
		if (!loadout.launchOn.empty()) {
			QJsonArray outputs;
			for (const std::string &output : loadout.launchOn)
				outputs.append(QString::fromStdString(output));
			loadoutObject.insert(QStringLiteral("launchOn"), outputs);
		}
		if (loadout.quitOnStop)
			loadoutObject.insert(QStringLiteral("quitOnStop"), true);
		loadoutArray.append(loadoutObject);
	}
	object.insert(QStringLiteral("loadouts"), loadoutArray);
	return object;
}
