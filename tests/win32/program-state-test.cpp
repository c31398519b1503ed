// Entry states on Windows: a process's end is seen by the system's wait threads and heard on the message loop.
#include "backend-test.hpp"

#include "launch/program-state.hpp"

#include <windows.h>

#include <chrono>

static void pumpUntil(const std::function<bool()> &done)
{
	const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	while (!done() && std::chrono::steady_clock::now() < end) {
		MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
		MSG message;
		while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
			DispatchMessageW(&message);
	}
}

TEST_F(BackendTest, AnExitIsHeardOnTheMessageLoopAndAnExitAtOnceIsAFailure)
{
	const std::string folder = scratch.folder("states");
	// Without arguments it exits at once with 3.
	scratch.install(helperProgram("recorder"), folder, "Quitter.exe");
	Config::instance().loadouts = {
		Loadout{"States", {{folder, "Quitter.exe", false}, {folder, "Gone.exe", false}}}};
	std::vector<std::string> heard;
	const int listener = addProgramEventListener([&](const ProgramEvent &event) {
		heard.push_back((event.kind == ProgramEvent::Started ? "started " : "exited ") + event.name);
	});

	EXPECT_FALSE(launchLoadout("States"));
	pumpUntil([&] { return heard.size() == 2; });
	removeProgramEventListener(listener);

	EXPECT_EQ(heard, (std::vector<std::string>{"started Quitter.exe", "exited Quitter.exe"}));
	const Loadout &loadout = Config::instance().loadouts[0];
	EXPECT_EQ(entryStatus(loadout, 0).state, ProgramState::Failed);
	EXPECT_EQ(entryStatus(loadout, 0).reason, "exited at once with code 3");
	EXPECT_EQ(entryStatus(loadout, 1).state, ProgramState::Failed);
	EXPECT_EQ(entryStatus(loadout, 1).reason, "file not found");
	Config::instance().loadouts[0].programs.push_back({folder, "Never.exe", false});
	EXPECT_EQ(entryStatus(Config::instance().loadouts[0], 2).state, ProgramState::FileMissing);
}
