/*
 * Tests which programs and documents are started as processes and which go to the Windows shell,
 * and what the log and the registry of launched processes hold afterwards. The fixture's tests
 * launch an entry, compare the captured log lines and check that the registry stays empty, because
 * the shell's programs are not kept there. Where something really opens, a report file written
 * beside it by a helper program proves that the helper ran and gives the test its details.
 * RecorderFileType ties an extension to such a helper for as long as the object lives.
 */
#include "backend-test.hpp"

#include "launch/platform/platform.hpp"

#include <util/base.h>

#include <windows.h>

#include <fstream>

// A file type of the tests' own, opened by recorder.exe, registered in the prefix while the test runs.
class RecorderFileType {
public:
	static constexpr const wchar_t *extension = L".quickmuster-record";
	static constexpr const wchar_t *type = L"QuickmusterTest.Record";

	explicit RecorderFileType(const std::string &recorder)
	{
		// Both the program and %1, where the shell puts the document's path, are quoted: a path
		// with spaces stays one argument.
		const std::wstring command = L"\"" + widen(backslashed(recorder)) + L"\" \"%1\"";
		registered = setDefault(extension, type) &&
			     setDefault(std::wstring(type) + L"\\shell\\open\\command", command);
	}

	~RecorderFileType()
	{
		// Runs after a half-finished registration too; deleting a key that does not exist only
		// returns an error.
		RegDeleteTreeW(HKEY_CLASSES_ROOT, extension);
		RegDeleteTreeW(HKEY_CLASSES_ROOT, type);
	}

	bool registered = false;

private:
	static bool setDefault(const std::wstring &key, const std::wstring &value)
	{
		HKEY opened = nullptr;
		if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &opened,
				    nullptr))
			return false;
		// The registry counts bytes and wants the terminating null included: three characters make
		// (3 + 1) * 2 = 8 bytes.
		const auto size = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
		const LSTATUS status =
			RegSetValueExW(opened, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()), size);
		RegCloseKey(opened);
		return status == ERROR_SUCCESS;
	}
};

TEST(WindowsBackend, ExtensionRuleDecidesWhatStartsAsAProcess)
{
	struct {
		std::string executable;
		bool process;
	} const cases[] = {
		{"tool.exe", true},      {"tool", true},       {"setup.old.exe", true}, {".exe", true},
		{"Tool.EXE", false},     {"Tool.Exe", false},  {"notes.txt", false},    {"report.final", false},
		{"tool.exe.txt", false}, {"tool.exe ", false}, {"tool.", false},
	};
	// The folder has a dot of its own, so "tool" passes only if the folder's dot is not taken for
	// the start of an extension.
	for (const auto &test : cases)
		EXPECT_EQ(platform::startsAsProcess("C:/dir.d/" + test.executable, test.executable), test.process)
			<< test.executable;
}

TEST_F(BackendTest, MissingDocumentLogsTheShellsErrorNumber)
{
	const std::string folder = scratch.folder("documents");

	EXPECT_FALSE(launchProgram({folder, "missing.txt", false}));

	// 2 is ERROR_FILE_NOT_FOUND, which the second line puts into words.
	EXPECT_EQ(log.lines, (std::vector<LogLine>{{LOG_WARNING, "Failed to open file 'missing.txt', error code: 2"},
						   {LOG_INFO, "Reason for 'missing.txt': file not found"}}));
	EXPECT_TRUE(registry().launchedProcesses.empty());
}

TEST_F(BackendTest, DocumentWithNonAsciiPathOpensWithItsAssociatedProgram)
{
	scratch.install(helperProgram("recorder"), scratch.path, "recorder.exe");
	RecorderFileType fileType(scratch.path + "/recorder.exe");
	ASSERT_TRUE(fileType.registered);
	const std::string folder = scratch.folder(u8"Dokumente Ünïcødé ファイル");
	const std::string name = u8"Notizen für Straße.quickmuster-record";
	// The stream is a temporary and closes at the end of this statement, so the document is
	// written and closed before the shell opens it.
	ASSERT_TRUE(std::ofstream(fromUtf8(folder + "/" + name)) << "notes");

	EXPECT_TRUE(launchProgram({folder, name, true}));

	EXPECT_EQ(log.lines, (std::vector<LogLine>{{LOG_INFO, "Successfully opened file: " + name}}));
	EXPECT_TRUE(registry().launchedProcesses.empty());
	const auto opened = parseReport(waitForFile(folder + "/" + name + ".opened", startDeadline));
	ASSERT_FALSE(opened.empty()) << "the associated program did not report";
	// Separators are made equal on both sides, so only the names and their non-ASCII letters are
	// compared.
	EXPECT_EQ(backslashed(opened.at("document")), backslashed(folder + "/" + name));
	EXPECT_EQ(backslashed(opened.at("folder")), backslashed(folder));
}

TEST_F(BackendTest, UpperCaseExeGoesThroughTheShellAndIsNeverClosed)
{
	const std::string folder = scratch.folder("shell");
	scratch.install(helperProgram("sleeper"), folder, "Tool.EXE");

	EXPECT_TRUE(launchProgram({folder, "Tool.EXE", false}));

	EXPECT_EQ(log.lines, (std::vector<LogLine>{{LOG_INFO, "Successfully opened file: Tool.EXE"}}));
	EXPECT_TRUE(registry().launchedProcesses.empty());
	// The registry has no handle for this process, so its id comes from the sleeper's report.
	// Without a report the id is 0, which OpenProcess refuses, and the assertion fails.
	HANDLE opened = track(watch(waitUntilUp(folder + "/Tool.EXE.where")));
	ASSERT_TRUE(opened) << "the shell did not run Tool.EXE";

	EXPECT_TRUE(closeLaunchedPrograms());
	EXPECT_EQ(log.lines.size(), 1u);
	EXPECT_TRUE(stillRunning(opened));
}
