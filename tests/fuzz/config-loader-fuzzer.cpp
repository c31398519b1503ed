#include "config/config-file.hpp"
#include "config/config.hpp"
#include "config/repeated-keys.hpp"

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

// Every input is parsed the way loadConfig parses config.json, loaded, saved and reloaded, and an object also with a
// key repeated at its end; any disagreement aborts, so libFuzzer keeps the input. The loader's warnings are counted
// instead of printed, and the count is checked.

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

static void writeFile(const QString &path, const QByteArray &bytes)
{
	QFile file(path);
	check(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size(),
	      "could not write the scratch config.json");
}

// The path-based loader on a real file: the same model for an object, which then saves and reloads through the file
// unchanged; the defaults and a byte-exact .bak otherwise. An object with a repeated key or a value of another type
// where the model reads is kept as a byte-exact .bak too, and read as ever.
static void checkFileLoader(const QByteArray &bytes, const QJsonDocument &document, const QString &path)
{
	QFile::remove(path + QStringLiteral(".bak"));
	writeFile(path, bytes);

	warnings = 0;
	Config fromFile;
	readConfigFile(fromFile, path);
	if (document.isObject()) {
		Config expected;
		expected.configFromJson(document.object());
		check(fromFile == expected, "the file loader and the in-memory loader disagree");
		const bool unread = hasRepeatedKeys(bytes) || !Config::readsEveryValue(document.object());
		if (unread) {
			check(warnings == 1, "a partly read file did not give exactly one warning");
			check(fileContents(path + QStringLiteral(".bak")) == bytes,
			      "config.json.bak differs from the partly read file");
			check(!fromFile.copyNotice.empty(), "a partly read file was kept without a notice");
		} else {
			check(warnings == 0, "a wholly read file was warned about");
			check(!QFile::exists(path + QStringLiteral(".bak")), "a wholly read file was backed up");
		}
		QFile::remove(path + QStringLiteral(".bak"));

		warnings = 0;
		check(writeConfigFile(expected, path), "saving the loaded model failed");
		check(fileContents(path) == savedText(expected), "the saved file is not the model's text");
		Config reloaded;
		readConfigFile(reloaded, path);
		check(reloaded == expected, "the saved file reloads as a different model");
		check(warnings == 0, "saving or reloading was warned about");
		check(!QFile::exists(path + QStringLiteral(".bak")), "a saved file was backed up when reloaded");
		return;
	}
	check(fromFile == Config(), "an unreadable file did not load as the defaults");
	check(warnings == 1, "an unreadable file did not give exactly one warning");
	check(fileContents(path + QStringLiteral(".bak")) == bytes, "config.json.bak differs from the unreadable file");
	check(fileContents(path) == bytes, "loading changed the unreadable config.json");
}

// The same object with one key repeated at its very end, where finding it takes reading past everything before it:
// whatever the object holds, the file must be kept.
static void checkRepeatAtTheEnd(const QByteArray &bytes, const QJsonDocument &document, const QString &path)
{
	const int close = bytes.lastIndexOf('}');
	if (close < 0)
		return;
	const QByteArray repeat =
		document.object().isEmpty() ? QByteArray(R"("x":0,"x":1)") : QByteArray(R"(,"x":0,"x":1)");
	const QByteArray variant = bytes.left(close) + repeat + bytes.mid(close);
	const QJsonDocument reparsed = QJsonDocument::fromJson(variant);
	check(reparsed.isObject(), "an object with a key added at its end does not parse");
	check(hasRepeatedKeys(variant), "a key repeated at the end of the object was not found");

	QFile::remove(path + QStringLiteral(".bak"));
	writeFile(path, variant);
	warnings = 0;
	Config fromFile;
	readConfigFile(fromFile, path);
	check(warnings == 1, "a repeated key at the end did not give exactly one warning");
	check(fileContents(path + QStringLiteral(".bak")) == variant,
	      "config.json.bak differs from the repeated-key file");
	Config expected;
	expected.configFromJson(reparsed.object());
	check(fromFile == expected, "a repeated key changed what the model reads");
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
	if (document.isObject())
		checkRepeatAtTheEnd(bytes, document, scratch.filePath(QStringLiteral("config.json")));
	return 0;
}
