// Entries held until a real server is ready: a server that listens after 2 s holds the entry after it until then, one
// that never listens lets the rest go on after its timeout and runs on unready, one that ends first fails, and one
// found running whose port answers is ready at once. The order is read from a note each program appends to.
#include "process-table.hpp"
#include "system-fixture.hpp"

#include "launch/launch.hpp"
#include "launch/program-state.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

class ReadyPrograms : public SystemTest {
protected:
	void SetUp() override
	{
		SystemTest::SetUp();
		note = scratch.path + "/" + uniqueName("note");
		port = freePort();
	}

	// A port nothing listens on now: one the system just handed out and took back.
	static int freePort()
	{
		const int probe = socket(AF_INET, SOCK_STREAM, 0);
		sockaddr_in address{};
		address.sin_family = AF_INET;
		address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		bind(probe, reinterpret_cast<const sockaddr *>(&address), sizeof(address));
		socklen_t size = sizeof(address);
		getsockname(probe, reinterpret_cast<sockaddr *>(&address), &size);
		close(probe);
		return ntohs(address.sin_port);
	}

	// The server, listening on the port after that many seconds; its check is the port, with that timeout.
	ProgramEntry server(int seconds, int timeout = 60)
	{
		ProgramEntry entry = entryFor(
			scratch.install(QUICKMUSTER_PORT_SERVER, scratch.folder("programs"), uniqueName("overlay")));
		entry.arguments = std::to_string(port) + " " + std::to_string(seconds) + " " + note;
		entry.waitUntil = {ReadyCheck::Kind::port, port};
		entry.readyTimeout = timeout;
		return entry;
	}
	// A program that notes its start under that word, then runs until it is ended, or exits with the code given.
	ProgramEntry noting(const std::string &word, const std::string &then = "exec sleep 60")
	{
		return entryFor(scratch.write(scratch.folder("programs"), uniqueName(word),
					      "#!/bin/sh\necho " + word + " >>\"" + note + "\"\n" + then + "\n", 0755));
	}

	std::vector<std::string> noted() const
	{
		std::vector<std::string> lines;
		std::ifstream file(note);
		for (std::string line; std::getline(file, line);)
			lines.push_back(line);
		return lines;
	}
	static EntryStatus status(std::size_t index)
	{
		return entryStatuses(*Config::instance().findLoadout("System test")).at(index);
	}

	std::string note;
	int port = 0;
};

} // namespace

TEST_F(ReadyPrograms, AServerThatListensAfterTwoSecondsHoldsTheNextEntryUntilThen)
{
	ASSERT_TRUE(launchAll({server(2), noting("bot")}));
	EXPECT_EQ(status(0).state, ProgramState::Starting);
	EXPECT_EQ(status(0).reason, "waiting for port " + std::to_string(port));
	EXPECT_NE(status(0).processId, 0u);
	EXPECT_EQ(status(1).state, ProgramState::Waiting);

	ASSERT_TRUE(waitFor([&] { return noted().size() == 2; }, 20000));
	EXPECT_EQ(noted(), (std::vector<std::string>{"listening", "bot"})) << "the bot started after the port opened";
	EXPECT_EQ(status(0).state, ProgramState::Running);
	EXPECT_EQ(status(0).reason, "");
	EXPECT_EQ(status(1).state, ProgramState::Running);
}

TEST_F(ReadyPrograms, ALauncherThatLeavesTheServerInItsSessionIsWaitedForUntilThePortOpens)
{
	const ProgramEntry started = server(2);
	ProgramEntry launcher = noting("launcher", "( \"" + started.path + "/" + started.executable + "\" " +
							   started.arguments + " & )\nexit 0");
	launcher.waitUntil = started.waitUntil;
	ASSERT_TRUE(launchAll({launcher, noting("bot")}));
	ASSERT_TRUE(waitFor([&] { return noted().size() == 3; }, 20000));
	EXPECT_EQ(noted(), (std::vector<std::string>{"launcher", "listening", "bot"}));
	EXPECT_EQ(status(0).reason, "") << "neither failed nor unready";
}

TEST_F(ReadyPrograms, APortThatNeverOpensLetsTheRestStartAfterTheTimeoutAndTheServerRunsOn)
{
	ASSERT_TRUE(launchAll({server(60, 1), noting("bot"), noting("chat")}));
	ASSERT_TRUE(waitFor([&] { return noted().size() == 2; }, 20000));
	EXPECT_EQ(noted(), (std::vector<std::string>{"bot", "chat"}));
	const EntryStatus unready = status(0);
	EXPECT_EQ(unready.state, ProgramState::Running);
	EXPECT_EQ(unready.reason, "not ready after 1 s");
	EXPECT_TRUE(isAlive(static_cast<pid_t>(unready.processId))) << "the server was left running";
}

TEST_F(ReadyPrograms, AProgramThatEndsBeforeItIsReadyFailsAndTheNextEntriesStart)
{
	// Past the moments in which an end counts as a start that failed at once.
	ProgramEntry quitter = noting("server", "sleep 3\nexit 4");
	quitter.waitUntil = {ReadyCheck::Kind::port, port};
	ASSERT_TRUE(launchAll({quitter, noting("bot")}));
	ASSERT_TRUE(waitFor([&] { return noted().size() == 2; }, 20000));
	EXPECT_EQ(noted(), (std::vector<std::string>{"server", "bot"}));
	ASSERT_TRUE(waitFor([] { return status(0).state == ProgramState::Failed; }));
	EXPECT_EQ(status(0).reason, "ended before it was ready with code 4");
}

TEST_F(ReadyPrograms, AServerFoundRunningWhosePortAnswersIsReadyAtOnce)
{
	ProgramEntry running = server(0);
	Config::instance().loadouts.push_back({"Earlier", {running}});
	ASSERT_TRUE(launchLoadout("Earlier"));
	ASSERT_TRUE(waitFor([&] { return noted().size() == 1; }, 20000));

	ASSERT_TRUE(launchAll({running, noting("bot")}));
	EXPECT_EQ(status(1).state, ProgramState::Running) << "started within the launch itself";
	ASSERT_TRUE(waitFor([&] { return noted().size() == 2; }));
	EXPECT_EQ(noted(), (std::vector<std::string>{"listening", "bot"}));
}
