#include "launch/platform/flatpak/host-output.hpp"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <unistd.h>

namespace platform::flatpak {

namespace {

// The read end of the pipe and what came through it so far. The host process's end is what ends the run: what it
// wrote before is in the pipe then, so it is read to the last byte without waiting for the end of file, which a
// descendant still holding the write end would put off.
struct OutputRun {
	int readEnd = -1;
	std::unique_ptr<QSocketNotifier> notifier;
	HostOutput result;
	std::function<void(const HostOutput &)> onDone;

	~OutputRun()
	{
		notifier.reset();
		if (readEnd >= 0)
			close(readEnd);
	}

	void drain()
	{
		char buffer[65536];
		for (;;) {
			const ssize_t got = read(readEnd, buffer, sizeof buffer);
			if (got > 0) {
				result.output.append(buffer, static_cast<size_t>(got));
				continue;
			}
			if (got < 0 && errno == EINTR)
				continue;
			if (got == 0 || errno != EAGAIN)
				notifier->setEnabled(false);
			return;
		}
	}
};

} // namespace

void runForOutput(HostCommandClient &client, const std::vector<std::string> &argv,
		  std::function<void(const HostOutput &)> onDone)
{
	auto run = std::make_shared<OutputRun>();
	run->onDone = std::move(onDone);
	int ends[2] = {-1, -1};
	const int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
	const bool ready = nothing >= 0 && pipe2(ends, O_CLOEXEC) == 0;
	// Only the read end is non-blocking: the write end's flags are the host process's, which must wait on a full
	// pipe.
	if (!ready || fcntl(ends[0], F_SETFL, O_NONBLOCK) != 0) {
		run->result.error = std::strerror(errno);
		for (int descriptor : {nothing, ends[0], ends[1]})
			if (descriptor >= 0)
				close(descriptor);
		run->onDone(run->result);
		return;
	}
	run->readEnd = ends[0];
	run->notifier = std::make_unique<QSocketNotifier>(ends[0], QSocketNotifier::Read);
	QObject::connect(run->notifier.get(), &QSocketNotifier::activated, run->notifier.get(),
			 [weak = std::weak_ptr<OutputRun>(run)]() {
				 if (auto alive = weak.lock())
					 alive->drain();
			 });

	HostCommand command;
	command.argv = argv;
	command.descriptors = {{0, nothing}, {1, ends[1]}, {2, nothing}};
	client.start(
		command,
		[run](const HostStart &start) {
			if (start.id == 0) {
				run->result.error = start.error;
				run->onDone(run->result);
			}
		},
		[run](ExitStatus status) {
			run->drain();
			run->result.ended = true;
			run->result.status = status;
			run->onDone(run->result);
		});
	// The message holds copies of its own; the host process has the write end once the helper has started it.
	close(ends[1]);
	close(nothing);
}

std::optional<std::string> outputNow(HostCommandClient &client, const std::vector<std::string> &argv,
				     std::chrono::milliseconds within,
				     const std::function<bool(const std::string &)> &complete)
{
	const auto deadline = std::chrono::steady_clock::now() + within;
	int ends[2] = {-1, -1};
	const int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
	if (nothing < 0)
		return std::nullopt;
	if (pipe2(ends, O_CLOEXEC) != 0) {
		close(nothing);
		return std::nullopt;
	}
	HostCommand command;
	command.argv = argv;
	command.descriptors = {{0, nothing}, {1, ends[1]}, {2, nothing}};
	const HostStart start = client.startNow(
		command, [](ExitStatus) {},
		static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(within).count()));
	// The helper has started the process with its own copies, or not at all.
	close(ends[1]);
	close(nothing);
	std::string output;
	bool closed = false;
	while (start.id != 0 && !closed && !complete(output)) {
		const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
			deadline - std::chrono::steady_clock::now());
		pollfd entry = {ends[0], POLLIN, 0};
		const int ready = left.count() > 0 ? poll(&entry, 1, static_cast<int>(left.count())) : 0;
		if (ready == 0 || (ready < 0 && errno != EINTR))
			break;
		if (ready < 0)
			continue;
		char buffer[65536];
		const ssize_t got = read(ends[0], buffer, sizeof buffer);
		if (got > 0)
			output.append(buffer, static_cast<size_t>(got));
		else if (got == 0 || errno != EINTR)
			closed = true;
	}
	close(ends[0]);
	if (start.id == 0 || (!closed && !complete(output)))
		return std::nullopt;
	return output;
}

} // namespace platform::flatpak
