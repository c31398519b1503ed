/*
 * Starts programs on the host through the session helper and turns the helper's asynchronous
 * answers into plain return values for the cases. Calls that need an answer pass a callback that
 * fills a local, then run the event loop in waitFor until it is set. The ids gathered by start are
 * what the destructor kills. A wait that runs out is recorded as a failed expectation without
 * stopping the case, so callers still get a value, perhaps an empty one.
 */
#include "host-fixture.hpp"

#include "launch/platform/flatpak/host-output.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QTimer>

#include <csignal>
#include <cstdlib>

using namespace platform::flatpak;

HostFixture::HostFixture() : client(QDBusConnection::sessionBus()) {}

// in-sandbox runs the cases outside when it cannot make the sandbox, and says why.
void HostFixture::SetUp()
{
	if (const char *why = std::getenv("QUICKMUSTER_NO_SANDBOX"))
		GTEST_SKIP() << why;
}

HostFixture::~HostFixture()
{
	// Counts answers, not successes: a program that has already ended must not hold up the wait.
	// With nothing started, 0 equals 0 and the wait returns at once.
	int answered = 0;
	for (platform::ProcessId id : startedIds)
		client.signalGroup(id, SIGKILL, [&answered](const std::string &) { ++answered; });
	waitFor([&] { return answered == static_cast<int>(startedIds.size()); });
}

bool HostFixture::waitFor(const std::function<bool()> &done)
{
	// Its ticks wake the loop when nothing else comes, for conditions that no event tells, such as a file's text.
	QTimer tick;
	tick.start(20);
	QElapsedTimer elapsed;
	elapsed.start();
	while (!done() && elapsed.elapsed() < 30000)
		QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
	// Asked once more, so that a condition met in the last round counts; done() therefore runs at
	// least twice and must bear repeating.
	return done();
}

std::shared_ptr<HostFixture::Started> HostFixture::start(const HostCommand &command)
{
	// Shared with the exit callback, which may run long after this function has returned.
	auto started = std::make_shared<Started>();
	bool answered = false;
	client.start(
		command,
		[started, &answered](const HostStart &start) {
			started->start = start;
			answered = true;
		},
		[started](platform::ExitStatus status) { started->exit = status; });
	EXPECT_TRUE(waitFor([&] { return answered; })) << "the helper did not answer";
	EXPECT_NE(started->start.id, 0u) << started->start.error;
	// Id 0 means the start failed, so there is no group to kill later.
	if (started->start.id != 0)
		startedIds.insert(started->start.id);
	return started;
}

std::shared_ptr<HostFixture::Started> HostFixture::start(const std::vector<std::string> &argv)
{
	HostCommand command;
	command.argv = argv;
	return start(command);
}

std::string HostFixture::waitForLine(const std::string &path)
{
	// After a timeout this holds the last text read, perhaps empty or without its newline.
	std::string text;
	waitFor([&] {
		text = readFile(path);
		return !text.empty() && text.back() == '\n';
	});
	return text;
}

HostListing HostFixture::listHost(bool executables)
{
	std::optional<HostOutput> result;
	runForOutput(client, hostListingCommand({}, executables),
		     [&result](const HostOutput &output) { result = output; });
	EXPECT_TRUE(waitFor([&] { return result.has_value(); })) << "no listing";
	if (!result)
		return {};
	EXPECT_TRUE(result->ended) << result->error;
	EXPECT_EQ(result->status, 0);
	const auto listing = parseHostListing(result->output);
	EXPECT_TRUE(listing) << result->output.substr(0, 2000);
	return listing.value_or(HostListing());
}

std::optional<HostProcess> HostFixture::find(const HostListing &listing, platform::ProcessId id)
{
	for (const HostProcess &process : listing.processes)
		if (process.id == id)
			return process;
	return std::nullopt;
}

std::vector<SignalOutcome> HostFixture::signalChecked(platform::Request request,
						      const std::vector<HostIdentity> &targets)
{
	// The signal goes out by a command run on the host, so unlike signalGroup it also reaches
	// programs that another connection started.
	std::optional<HostOutput> result;
	runForOutput(client, checkedSignalCommand(request, targets),
		     [&result](const HostOutput &output) { result = output; });
	EXPECT_TRUE(waitFor([&] { return result.has_value(); })) << "no answer";
	if (!result)
		return {};
	EXPECT_TRUE(result->ended) << result->error;
	EXPECT_EQ(result->status, 0);
	const auto outcomes = parseCheckedSignal(result->output, targets);
	EXPECT_TRUE(outcomes) << result->output;
	return outcomes.value_or(std::vector<SignalOutcome>());
}
