#include "repeated-keys.hpp"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QString>

#include <algorithm>
#include <cstring>

namespace {

// The objects along the model's path; every other value is skipped without looking inside.
enum class Level { Config, Loadout, Program };

class Scanner {
public:
	explicit Scanner(const QByteArray &text) : at(text.constData()), end(text.constData() + text.size()) {}

	bool repeatsIn()
	{
		// A byte order mark, which QJsonDocument skips too.
		if (end - at >= 3 && QByteArray::fromRawData(at, 3) == "\xEF\xBB\xBF")
			at += 3;
		skipSpace();
		scanObject(Level::Config);
		return repeated;
	}

private:
	const char *at;
	const char *end;
	bool repeated = false;

	char next()
	{
		skipSpace();
		return at < end ? *at : '\0';
	}

	// Never past the end, whatever the text holds.
	void advance()
	{
		if (at < end)
			at++;
	}

	void skipSpace()
	{
		while (at < end && (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\r'))
			at++;
	}

	// From the opening quote to just past the closing one; true when the string holds an escape.
	bool skipString()
	{
		bool escaped = false;
		for (advance(); at < end && *at != '"'; advance()) {
			if (*at == '\\') {
				escaped = true;
				advance();
			}
		}
		advance();
		return escaped;
	}

	// The string at the opening quote, as JSON means it: escapes are rare in keys, and QJsonDocument reads them.
	QString readString()
	{
		const char *start = at;
		const bool escaped = skipString();
		const QByteArray token = QByteArray::fromRawData(start, at - start);
		if (!escaped)
			return QString::fromUtf8(token.constData() + 1, std::max<qsizetype>(token.size() - 2, 0));
		return QJsonDocument::fromJson("[" + token + "]").array().at(0).toString();
	}

	// Any value, nested as deep as it may be, without recursion.
	void skipValue()
	{
		int depth = 0;
		do {
			const char c = next();
			if (c == '"') {
				skipString();
				continue;
			}
			if (c == '{' || c == '[')
				depth++;
			else if (c == '}' || c == ']')
				depth--;
			else if (c != ',' && c != ':')
				skipScalar();
			advance();
		} while (depth > 0 && at < end);
	}

	// Up to the scalar's last character, which skipValue steps over.
	void skipScalar()
	{
		while (at + 1 < end && !std::strchr(",:]} \t\n\r", at[1]))
			at++;
	}

	void scanObject(Level level)
	{
		QSet<QString> keys;
		advance(); // {
		while (next() == '"') {
			const QString key = readString();
			if (keys.contains(key))
				repeated = true;
			keys.insert(key);
			next();
			advance(); // :
			const char value = next();
			if (value == '[' && level == Level::Config && key == QLatin1String("loadouts"))
				scanArray(Level::Loadout);
			else if (value == '[' && level == Level::Loadout && key == QLatin1String("programs"))
				scanArray(Level::Program);
			else
				skipValue();
			if (next() == ',')
				advance();
		}
		advance(); // }
	}

	void scanArray(Level elements)
	{
		advance(); // [
		while (next() != ']' && at < end) {
			if (next() == '{')
				scanObject(elements);
			else
				skipValue();
			if (next() == ',')
				advance();
		}
		advance(); // ]
	}
};

} // namespace

bool hasRepeatedKeys(const QByteArray &text)
{
	return Scanner(text).repeatsIn();
}
