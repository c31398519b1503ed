/*
 * Runs one table of texts through splitArguments, Qt's own splitter and windowsCommandLine, so
 * that the words and the command line are checked against the same input.
 */
#include "launch/program-arguments.hpp"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

// The words a program receives on Linux, and the command line it is started with on Windows.
TEST(ProgramArguments, SplitLikeQtAndJoinAsTyped)
{
	struct Case {
		const char *text;
		std::vector<std::string> argv;
	};
	// Three quotes in a row stand for one literal quote, while an empty pair yields no word at
	// all.
	const Case cases[] = {
		{"", {}},
		{"   ", {}},
		{"--channel me", {"--channel", "me"}},
		{"--channel \"my stream\" x$HOME", {"--channel", "my stream", "x$HOME"}},
		{"  lead  and\ttrail  ", {"lead", "and", "trail"}},
		{"a\"b c\"d", {"ab cd"}},
		{"say \"\"\"hi\"\"\"", {"say", "\"hi\""}},
		{"\"\"", {}},
		{"*.txt ~ `id` $(id) ; | &", {"*.txt", "~", "`id`", "$(id)", ";", "|", "&"}},
		{"\"unterminated quote", {"unterminated quote"}},
		{"Ünï \"cödé ß\"", {"Ünï", "cödé ß"}},
	};
	for (const Case &test : cases) {
		SCOPED_TRACE(test.text);
		EXPECT_EQ(splitArguments(test.text), test.argv);
		std::vector<std::string> qt;
		for (const QString &word : QProcess::splitCommand(QString::fromUtf8(test.text)))
			qt.push_back(word.toStdString());
		EXPECT_EQ(qt, test.argv) << "as Qt splits it";

		const std::wstring typed = QString::fromUtf8(test.text).toStdWString();
		const std::wstring line = windowsCommandLine(L"C:\\Tools\\bot.exe", typed);
		// Joining keeps the text as it is: three spaces split into no words, yet here they follow
		// the quoted program and its separating space. Only an empty text drops the separator.
		EXPECT_EQ(line, typed.empty() ? L"\"C:\\Tools\\bot.exe\"" : L"\"C:\\Tools\\bot.exe\" " + typed);
	}
}
