#include "repeated-keys.hpp"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QString>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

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

	// A key as it stands in the text, between its quotes; the escaped ones also as JSON means them, which
	// QJsonDocument reads: escapes are rare in keys.
	struct Key {
		std::string_view raw;
		bool escaped;
	};

	Key readKey()
	{
		const char *start = at;
		const bool escaped = skipString();
		const char *inner = std::min(start + 1, at);
		const char *close = at > inner && at[-1] == '"' ? at - 1 : at;
		return {std::string_view(inner, static_cast<std::size_t>(close - inner)), escaped};
	}

	static QString meaning(const Key &key)
	{
		if (!key.escaped)
			return QString::fromUtf8(key.raw.data(), static_cast<int>(key.raw.size()));
		const QByteArray token = "[\"" + QByteArray(key.raw.data(), static_cast<int>(key.raw.size())) + "\"]";
		return QJsonDocument::fromJson(token).array().at(0).toString();
	}

	static bool named(const Key &key, const char *name)
	{
		return key.escaped ? meaning(key) == QLatin1String(name) : key.raw == name;
	}

	// The text parsed as a document holds valid UTF-8 only, where two unescaped keys mean the same exactly when
	// their bytes are the same; an escaped one is compared by what it means. No QString or hash per key: a large
	// file holds tens of thousands of them.
	static bool anyRepeated(std::vector<Key> &keys)
	{
		const bool anyEscaped =
			std::any_of(keys.begin(), keys.end(), [](const Key &key) { return key.escaped; });
		if (anyEscaped) {
			QSet<QString> meanings;
			for (const Key &key : keys) {
				const QString text = meaning(key);
				if (meanings.contains(text))
					return true;
				meanings.insert(text);
			}
			return false;
		}
		std::sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) { return a.raw < b.raw; });
		return std::adjacent_find(keys.begin(), keys.end(),
					  [](const Key &a, const Key &b) { return a.raw == b.raw; }) != keys.end();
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
		std::vector<Key> keys;
		advance(); // {
		while (next() == '"') {
			const Key key = readKey();
			keys.push_back(key);
			next();
			advance(); // :
			const char value = next();
			if (value == '[' && level == Level::Config && named(key, "loadouts"))
				scanArray(Level::Loadout);
			else if (value == '[' && level == Level::Loadout && named(key, "programs"))
				scanArray(Level::Program);
			else
				skipValue();
			if (next() == ',')
				advance();
		}
		advance(); // }
		if (!repeated && anyRepeated(keys))
			repeated = true;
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
