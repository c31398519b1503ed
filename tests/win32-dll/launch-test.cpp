/*
 * Has the module launch a loadout named on the command line, then checks what shutdown does to the
 * launched programs with autoclose on and off. launchAtStartup does the shared part: it writes the
 * configuration, loads the module, checks the log and the process table, and leaves handles on
 * four processes in watched. Each test then shuts libobs down and judges by the unload log and by
 * those handles. The handles have to be taken before shutdown, since afterwards an ended process
 * can no longer be opened by its id.
 */
#include "host-fixture.hpp"
#include "helper-files.hpp"
#include "process-probe.hpp"
#include "scratch-folder.hpp"

#include <QDir>
#include <QFile>

#include <util/base.h>

#include <algorithm>
#include <regex>

static const int deadlineMs = 10000;

// Wine's own notepad, a real Windows program with a window, and a helper tree three processes deep.
class DllHostLaunch : public DllHostTest {
protected:
	void TearDown() override
	{
		DllHostTest::TearDown();
		// Whatever a failed test left running ends here.
		for (const OwnedHandle &process : watched)
			endProcess(process.get());
	}

	void launchAtStartup(bool autoclose)
	{
		// Runs before anything is launched, so a notepad.exe found later is the module's own.
		for (const ProcessEntry &entry : processTable())
			ASSERT_NE(entry.name, L"notepad.exe")
				<< "a notepad from elsewhere would count as already running";
		folder = scratch.folder("Stream tools");
		scratch.install(helperProgram("tree"), folder, "tree.exe");
		// The current loadout is the empty "Other" and enabled is false, so programs that start
		// can only come from the "Stream" named on the command line. Both values go into one arg
		// call, which fills the places in a single pass and leaves a percent sign in the folder's
		// name alone.
		const QString config =
			QStringLiteral(R"({"autoclose": %1, "currentLoadout": "Other", "enabled": false, "loadouts": [
    {"name": "Other", "programs": []},
    {"name": "Stream", "programs": [
        {"executable": "tree.exe", "path": "%2"},
        {"executable": "notepad.exe", "path": "C:/windows/system32"}
    ]}
]})")
				.arg(autoclose ? QStringLiteral("true") : QStringLiteral("false"),
				     QString::fromStdString(folder));
		writeConfig(config.toUtf8());
		startLibobs({"--quickmuster", "Stream"});
		obs_module_t *module = openModule();
		ASSERT_NE(module, nullptr);
		ASSERT_TRUE(initModule(module));
		EXPECT_TRUE(boxes.seen.empty());

		// One line for each program, in the loadout's order: tree.exe first, then notepad.exe. The
		// size is asserted because both lines are indexed below.
		ASSERT_EQ(loadLines.size(), 2u) << ::testing::PrintToString(loadLog());
		// Sixteen hex digits are a 64-bit pointer printed in full width.
		static const std::regex launched(
			"Successfully launched: (tree|notepad)\\.exe \\(handle: [0-9A-Fa-f]{16}\\)");
		EXPECT_TRUE(std::regex_match(loadLines[0].text, launched)) << loadLines[0].text;
		EXPECT_NE(loadLines[0].text.find("tree.exe"), std::string::npos);
		EXPECT_TRUE(std::regex_match(loadLines[1].text, launched)) << loadLines[1].text;
		EXPECT_NE(loadLines[1].text.find("notepad.exe"), std::string::npos);

		// The tree's three reports, and notepad among this process's children once its window is up.
		std::vector<DWORD> ids;
		for (int depth = 0; depth < 3; depth++)
			ids.push_back(waitUntilUp(folder + "/tree.exe.depth-" + std::to_string(depth), deadlineMs));
		ASSERT_TRUE(ids[0] && ids[1] && ids[2]);
		// Compared as whole lists: each level has started the next one and nothing else.
		EXPECT_EQ(childIdsOf(ids[0]), std::vector<DWORD>{ids[1]});
		EXPECT_EQ(childIdsOf(ids[1]), std::vector<DWORD>{ids[2]});
		const DWORD notepad = waitForWindowOfChild(L"notepad.exe");
		ASSERT_NE(notepad, 0u) << "notepad.exe did not open its window";
		ids.push_back(notepad);
		// Both started by this process (Wine may have started its desktop from here as well).
		const std::vector<DWORD> children = childIdsOf(GetCurrentProcessId());
		for (DWORD started : {ids[0], notepad})
			EXPECT_NE(std::find(children.begin(), children.end(), started), children.end()) << started;
		for (DWORD id : ids) {
			watched.push_back(watch(id));
			ASSERT_TRUE(watched.back()) << id;
		}
		screenshotScreen(QStringLiteral("launched-programs"));
	}

	// The id of the child of this process with that image name once it has a visible window; 0 when none came.
	static DWORD waitForWindowOfChild(const std::wstring &name)
	{
		// Looks at the process table again every 50 ms, as the process can be listed well before
		// its window is visible.
		for (int waited = 0; waited < deadlineMs; waited += 50) {
			for (const ProcessEntry &entry : processTable()) {
				if (entry.parentId == GetCurrentProcessId() && entry.name == name &&
				    hasWindow(entry.id))
					return entry.id;
			}
			Sleep(50);
		}
		return 0;
	}

	static bool hasWindow(DWORD id)
	{
		struct Search {
			DWORD id;
			bool found;
		} search = {id, false};
		// The callback returns FALSE on the first match to stop the enumeration. EnumWindows then
		// returns FALSE as well, so the answer is read from found and not from its result.
		EnumWindows(
			[](HWND window, LPARAM parameter) -> BOOL {
				Search *wanted = reinterpret_cast<Search *>(parameter);
				DWORD owner = 0;
				GetWindowThreadProcessId(window, &owner);
				if (owner == wanted->id && IsWindowVisible(window))
					wanted->found = true;
				return !wanted->found;
			},
			reinterpret_cast<LPARAM>(&search));
		return search.found;
	}

	std::vector<std::string> terminations() const
	{
		std::vector<std::string> found;
		for (const LogLine &line : unloadLines) {
			// Counts only lines that report a termination; others logged while unloading are
			// passed over.
			if (line.text.rfind("Successfully terminated process (handle: ", 0) == 0)
				found.push_back(line.text);
		}
		return found;
	}

	// Declared before watched and so destroyed after it: the process handles are closed before the
	// scratch folder goes.
	ScratchFolder scratch;
	std::string folder;
	std::vector<OwnedHandle> watched;
};

TEST_F(DllHostLaunch, WithAutocloseShutdownEndsEveryLaunchedTree)
{
	launchAtStartup(true);
	// A failed ASSERT inside launchAtStartup returns only from that function, so the test has to
	// stop itself here.
	ASSERT_FALSE(HasFatalFailure());
	shutdownLibobs();
	// The tree's two descendants and its root, and notepad.
	EXPECT_EQ(terminations().size(), 4u) << ::testing::PrintToString(unloadLog());
	for (const OwnedHandle &process : watched)
		EXPECT_TRUE(endsWithin(process.get(), deadlineMs)) << GetProcessId(process.get());
}

TEST_F(DllHostLaunch, WithoutAutocloseShutdownLeavesThemRunning)
{
	launchAtStartup(false);
	ASSERT_FALSE(HasFatalFailure());
	shutdownLibobs();
	EXPECT_EQ(terminations().size(), 0u) << ::testing::PrintToString(unloadLog());
	// Passes when the process is still running after half a second; TearDown then ends it.
	for (const OwnedHandle &process : watched)
		EXPECT_FALSE(endsWithin(process.get(), 500)) << GetProcessId(process.get());
}
