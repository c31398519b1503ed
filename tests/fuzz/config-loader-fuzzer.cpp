#include "config/config-file.hpp"
#include "config/config.hpp"

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <util/base.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Every input is parsed the way loadConfig parses config.json, loaded, saved and reloaded; any disagreement aborts,
// so libFuzzer keeps the input. The loader's warnings are counted instead of printed, and the count is checked.

static int warnings = 0;

static void countWarnings(int level, const char *, va_list, void *)
{
	if (level == LOG_WARNING)
		warnings++;
}

static void fail(const char *what)
{
	std::fprintf(stderr, "config-loader-fuzzer: %s\n", what);
	std::abort();
}

static void check(bool holds, const char *what)
{
	if (!holds)
		fail(what);
}

static QByteArray savedText(const Config &config)
{
	return QJsonDocument(config.configToJson()).toJson(QJsonDocument::Indented);
}

static QByteArray fileContents(const QString &path)
{
	QFile file(path);
	return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A configuration with every field away from its default, to show that loading replaces all of them.
static Config dirtyConfig()
{
	Config config;
	config.enabled = true;
	config.currentLoadout = "left over";
	config.askToLaunch = false;
	config.autoclose = true;
	config.loadouts.push_back(Loadout{"left over", {ProgramEntry{"/left", "over", true}}});
	return config;
}

static void checkRoundTrip(const QJsonObject &object)
{
	Config loaded;
	loaded.configFromJson(object);
	Config reused = dirtyConfig();
	reused.configFromJson(object);
	check(reused == loaded, "loading into a used Config kept something of its old state");

	const QByteArray text = savedText(loaded);
	const QJsonDocument reparsed = QJsonDocument::fromJson(text);
	check(reparsed.isObject(), "the saved text does not parse back to an object");
	Config reloaded;
	reloaded.configFromJson(reparsed.object());
	check(reloaded == loaded, "save then reload gave a different model");
	check(savedText(reloaded) == text, "saving the reloaded model gave a different text");
}

// The path-based loader on a real file: the same model for an object, which then saves and reloads through the file
// unchanged; the defaults and a byte-exact .bak otherwise.
static void checkFileLoader(const QByteArray &bytes, const QJsonDocument &document, const QString &path)
{
	QFile::remove(path + QStringLiteral(".bak"));
	QFile file(path);
	check(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size(),
	      "could not write the scratch config.json");
	file.close();

	warnings = 0;
	Config fromFile;
	readConfigFile(fromFile, path);
	if (document.isObject()) {
		Config expected;
		expected.configFromJson(document.object());
		check(fromFile == expected, "the file loader and the in-memory loader disagree");
		check(warnings == 0, "a readable file was warned about");
		check(!QFile::exists(path + QStringLiteral(".bak")), "a readable file was backed up");

		check(writeConfigFile(expected, path), "saving the loaded model failed");
		check(fileContents(path) == savedText(expected), "the saved file is not the model's text");
		Config reloaded;
		readConfigFile(reloaded, path);
		check(reloaded == expected, "the saved file reloads as a different model");
		check(warnings == 0, "saving or reloading was warned about");
		return;
	}
	check(fromFile == Config(), "an unreadable file did not load as the defaults");
	check(warnings == 1, "an unreadable file did not give exactly one warning");
	check(fileContents(path + QStringLiteral(".bak")) == bytes, "config.json.bak differs from the unreadable file");
	check(fileContents(path) == bytes, "loading changed the unreadable config.json");
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	base_set_log_handler(countWarnings, nullptr);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static QTemporaryDir scratch;
	if (!scratch.isValid())
		fail("no scratch folder for config.json");

	const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
	const QJsonDocument document = QJsonDocument::fromJson(bytes);
	if (document.isObject())
		checkRoundTrip(document.object());
	checkFileLoader(bytes, document, scratch.filePath(QStringLiteral("config.json")));
	return 0;
}
