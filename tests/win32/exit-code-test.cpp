// How a program's end reads on Windows: its handle signalled, whatever the code. One that exits with 259, the number of
// STILL_ACTIVE, has ended like any other; every code but 0 within moments of the start is a failure, and the codes
// from 0x80000000 up (NTSTATUS values, exit(-1)) read in hexadecimal.
#include "backend-test.hpp"

#include "launch/program-state.hpp"

#include <chrono>

TEST_F(BackendTest, AnExitAtOnceWithAnyCodeButZeroIsAFailureAndItsEndIsSeen)
{
	const std::string folder = scratch.folder("codes");
	scratch.install(helperProgram("exit-with"), folder, "Quits.exe");
	const struct {
		const char *code;
		ProgramState state;
		const char *reason;
	} cases[] = {
		{"259", ProgramState::Failed, "exited at once with code 259"},
		{"-1", ProgramState::Failed, "exited at once with code 0xFFFFFFFF"},
		{"0xC0000135", ProgramState::Failed, "exited at once with code 0xC0000135"},
		{"0", ProgramState::NotRunning, ""},
	};
	for (const auto &test : cases) {
		SCOPED_TRACE(test.code);
		ProgramEntry entry{folder, "Quits.exe", false};
		entry.arguments = test.code;
		Config::instance().loadouts = {Loadout{"Codes", {entry}}};
		bool exited = false;
		const int listener = addProgramEventListener(
			[&](const ProgramEvent &event) { exited = exited || event.kind == ProgramEvent::Exited; });
		ASSERT_TRUE(launchLoadout("Codes"));
		ASSERT_EQ(registry().launchedProcesses.size(), 1u);
		HANDLE process = track(watch(registry().launchedProcesses[0]));
		EXPECT_TRUE(endsWithin(process, startDeadline));
		pumpMessagesUntil([&] { return exited; }, std::chrono::seconds(5));
		removeProgramEventListener(listener);
		EXPECT_TRUE(exited);

		const EntryStatus status = entryStatuses(Config::instance().loadouts[0]).at(0);
		EXPECT_EQ(status.state, test.state);
		EXPECT_EQ(status.reason, test.reason);
		EXPECT_EQ(programsToClose(), 0u) << "nothing is left to be told to end";
		closeLaunchedPrograms();
	}
}
