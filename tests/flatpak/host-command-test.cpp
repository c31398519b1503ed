// The session helper's client from inside the sandbox: what it starts runs on the host, in its folder and with its
// environment, under the host's id; its end is heard; its group is signalled; it outlives the connection.
#include "host-fixture.hpp"

#include "launch/platform/flatpak/backend-choice.hpp"

#include <QDBusConnection>

#include <csignal>
#include <unistd.h>

using namespace platform::flatpak;

using HostCommandTest = HostFixture;

TEST_F(HostCommandTest, ProgramRunsOnTheHostInItsFolderWithItsEnvironment)
{
	ASSERT_EQ(chooseBackend(), Backend::host) << "not inside the test sandbox";
	const std::string folder = scratch.folder("a folder (with) spaces");
	HostCommand command;
	command.folder = folder;
	command.argv = {"/bin/sh", "-c",
			"printf '%s\\n%s\\n%s\\n' \"$PWD\" \"$QM_VALUE\" $$ >../seen.tmp && "
			"mv ../seen.tmp ../seen && exec sleep 300"};
	command.environment = {{"QM_VALUE", "two words\nand a line"}};
	const auto started = start(command);
	ASSERT_NE(started->start.id, 0u);

	EXPECT_EQ(waitForLine(scratch.path + "/seen"),
		  folder + "\ntwo words\nand a line\n" + std::to_string(started->start.id) + "\n");
	// The host's id: the sandbox's own /proc has no such process.
	EXPECT_NE(access(("/proc/" + std::to_string(started->start.id)).c_str(), F_OK), 0);
	const HostListing listing = listHost();
	const auto process = find(listing, started->start.id);
	ASSERT_TRUE(process) << "not in the host's /proc";
	EXPECT_EQ(process->arguments, (std::vector<std::string>{"sleep", "300"}));
	EXPECT_EQ(process->userId, getuid());
}

TEST_F(HostCommandTest, EndIsHeardWithItsStatus)
{
	struct Case {
		const char *script;
		platform::ExitStatus status;
	};
	const Case cases[] = {{"exit 0", 0}, {"exit 3", 3}, {"kill -TERM $$", 128 + SIGTERM}, {"kill -KILL $$", 137}};
	for (const Case &each : cases) {
		const auto started = start({"/bin/sh", "-c", each.script});
		ASSERT_TRUE(waitFor([&] { return started->exit.has_value(); })) << each.script;
		EXPECT_EQ(*started->exit, each.status) << each.script;
	}
}

TEST_F(HostCommandTest, SignalReachesTheWholeProcessGroup)
{
	const auto started = start({"/bin/sh", "-c", "sleep 300 & echo $! >\"$0.tmp\" && mv \"$0.tmp\" \"$0\"; wait",
				    scratch.path + "/child"});
	const std::string childLine = waitForLine(scratch.path + "/child");
	ASSERT_FALSE(childLine.empty());
	const platform::ProcessId child = std::stoul(childLine);
	const auto before = find(listHost(), child);
	ASSERT_TRUE(before);
	ASSERT_EQ(before->arguments, (std::vector<std::string>{"sleep", "300"}));

	std::optional<std::string> error;
	client.signalGroup(started->start.id, SIGTERM, [&error](const std::string &text) { error = text; });
	ASSERT_TRUE(waitFor([&] { return error.has_value(); }));
	EXPECT_EQ(*error, "");
	ASSERT_TRUE(waitFor([&] { return started->exit.has_value(); }));
	EXPECT_EQ(*started->exit, 128 + SIGTERM);
	// The child, a member of the group: gone, or a zombie that no init here reaps (no command line left).
	ASSERT_TRUE(waitFor([&] {
		const auto after = find(listHost(), child);
		return !after || after->arguments.empty();
	})) << "the group's other member still runs";
}

TEST_F(HostCommandTest, ProgramOutlivesTheConnectionThatStartedIt)
{
	const QString name = QStringLiteral("quickmuster-short-lived");
	platform::ProcessId id = 0;
	{
		HostCommandClient shortLived(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name));
		HostCommand command;
		command.argv = {"sleep", "300"};
		bool answered = false;
		shortLived.start(
			command,
			[&](const HostStart &start) {
				id = start.id;
				answered = true;
			},
			[](platform::ExitStatus) {});
		ASSERT_TRUE(waitFor([&] { return answered; }));
		ASSERT_NE(id, 0u);
	}
	QDBusConnection::disconnectFromBus(name);
	// The helper hears the connection go before it reads the listing's call, which comes after on the bus.
	const auto process = find(listHost(), id);
	ASSERT_TRUE(process) << "the program ended with the connection";
	EXPECT_EQ(process->arguments, (std::vector<std::string>{"sleep", "300"}));
	// Only the connection that started it may signal it through the helper: the fixture's cannot.
	std::optional<std::string> error;
	client.signalGroup(id, SIGKILL, [&error](const std::string &text) { error = text; });
	ASSERT_TRUE(waitFor([&] { return error.has_value(); }));
	EXPECT_NE(*error, "");
	const auto killed =
		signalChecked(platform::Request::force, {{id, process->userId, process->started, process->executable}});
	ASSERT_EQ(killed.size(), 1u);
	EXPECT_EQ(killed[0].verdict, SignalVerdict::signalled);
}
