#include "process-table.hpp"
#include "system-fixture.hpp"

#include "launch/launch.hpp"

#include <sys/stat.h>

#include <functional>

namespace {

// One process to be asked about: how the test starts it, and the name asked for.
struct RunningCase {
	const char *what;
	std::function<pid_t(ScratchFolder &, const std::string &name)> start;
	std::function<std::string(const std::string &name)> asked;
	bool running;
};

void PrintTo(const RunningCase &row, std::ostream *out)
{
	*out << row.what;
}

std::string same(const std::string &name)
{
	return name;
}

std::string swappedCase(const std::string &name)
{
	std::string result = name;
	for (char &c : result) {
		if (c >= 'a' && c <= 'z')
			c = static_cast<char>(c - 'a' + 'A');
		else if (c >= 'A' && c <= 'Z')
			c = static_cast<char>(c - 'A' + 'a');
	}
	return result;
}

pid_t program(ScratchFolder &scratch, const std::string &name)
{
	return startStranger({scratch.install(QUICKMUSTER_SLEEP_HELPER, scratch.folder("bin"), name)});
}

pid_t scriptByFullPath(ScratchFolder &scratch, const std::string &name)
{
	return startStranger({scratch.install(QUICKMUSTER_SCRIPT_HELPER, scratch.folder("scripts"), name)});
}

// Started as "./name" in its folder: the interpreter's argv[1] is then relative to the process's working directory.
pid_t scriptByRelativePath(ScratchFolder &scratch, const std::string &name)
{
	const std::string folder = scratch.folder("scripts");
	scratch.install(QUICKMUSTER_SCRIPT_HELPER, folder, name);
	return startStranger({"./" + name}, folder);
}

// A program whose first argument is a file of that name that is no script: it does not run under that name.
pid_t argumentIsPlainFile(ScratchFolder &scratch, const std::string &name)
{
	const std::string file = scratch.write(scratch.folder("data"), name, "plain text, no interpreter line\n");
	return startStranger(
		{scratch.install(QUICKMUSTER_SLEEP_HELPER, scratch.folder("bin"), uniqueName("reader")), file});
}

// The same with a FIFO: it must not be opened for reading, which would block until a writer came.
pid_t argumentIsFifo(ScratchFolder &scratch, const std::string &name)
{
	const std::string fifo = scratch.folder("data") + "/" + name;
	mkfifo(fifo.c_str(), 0644);
	return startStranger(
		{scratch.install(QUICKMUSTER_SLEEP_HELPER, scratch.folder("bin"), uniqueName("reader")), fifo});
}

// A script of the given interpreter line that runs the sleep helper, started by its path.
pid_t scriptStartedBy(ScratchFolder &scratch, const std::string &name, const std::string &line)
{
	const std::string body = line + "\n\"" + std::string(QUICKMUSTER_SLEEP_HELPER) + "\"\n";
	return startStranger({scratch.write(scratch.folder("scripts"), name, body, 0755)});
}

// As an editor or a viewer holds a script: the script is its argument, but it does not run the script.
pid_t argumentIsScript(ScratchFolder &scratch, const std::string &name)
{
	const std::string script = scratch.install(QUICKMUSTER_SCRIPT_HELPER, scratch.folder("scripts"), name);
	return startStranger(
		{scratch.install(QUICKMUSTER_SLEEP_HELPER, scratch.folder("bin"), uniqueName("editor")), script});
}

pid_t zombie(ScratchFolder &scratch, const std::string &name)
{
	const pid_t pid = program(scratch, name);
	// Alive it runs under the name; killed and not yet reaped it must not.
	if (!isProcessRunning(name))
		return 0;
	kill(pid, SIGKILL);
	return waitFor([pid] { return isZombie(pid); }) ? pid : 0;
}

} // namespace

class RunningCheck : public SystemTest, public ::testing::WithParamInterface<RunningCase> {};

TEST_P(RunningCheck, FindsProcessesByFileName)
{
	const RunningCase &row = GetParam();
	const std::string name = uniqueName("quickmuster-running-check");
	ASSERT_GT(name.size(), 15u);
	const pid_t pid = row.start(scratch, name);
	ASSERT_GT(pid, 0) << row.what;

	// posix_spawn returns once the new image is in place, but a #! line through env execs once more: a process that
	// runs under the name may show it a moment later. One that must not is asked at once.
	if (row.running)
		EXPECT_TRUE(waitFor([&] { return isProcessRunning(row.asked(name)); })) << row.what;
	else
		EXPECT_FALSE(isProcessRunning(row.asked(name))) << row.what;
	killStranger(pid);
}

INSTANTIATE_TEST_SUITE_P(
	System, RunningCheck,
	::testing::Values(RunningCase{"a name longer than 15 characters", program, same, true},
			  RunningCase{"the 15 characters that comm keeps", program,
				      [](const std::string &name) { return name.substr(0, 15); }, false},
			  RunningCase{"another letter case", program, swappedCase, true},
			  RunningCase{"a #!/bin/sh script under its own name", scriptByFullPath, same, true},
			  RunningCase{"a #! script started by a relative path", scriptByRelativePath, same, true},
			  RunningCase{"a #! line with an argument for its interpreter",
				      [](ScratchFolder &scratch, const std::string &name) {
					      return scriptStartedBy(scratch, name, "#!/bin/sh -e");
				      },
				      same, true},
			  RunningCase{"a #! line through env",
				      [](ScratchFolder &scratch, const std::string &name) {
					      return scriptStartedBy(scratch, name, "#!/usr/bin/env sh");
				      },
				      same, true},
			  RunningCase{"a script that another program only holds", argumentIsScript, same, false},
			  RunningCase{"a first argument that is no script", argumentIsPlainFile, same, false},
			  RunningCase{"a first argument naming a FIFO", argumentIsFifo, same, false},
			  RunningCase{"a zombie", zombie, same, false}));
