#pragma once

#include <QDBusConnection>
#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "launch/platform/platform.hpp"

// The host's session helper (org.freedesktop.Flatpak, what `flatpak-spawn --host` talks to), which starts, signals
// and reports the end of processes on the host for a sandboxed caller. Ids are the host's; a sandbox with a pid
// namespace of its own cannot see those processes in its /proc.
//
// Implementation notes: argv and the folder travel as NUL-terminated byte strings (the helper reads them with GLib's
// bytestring accessors, which take an unterminated one as empty). Processes are never started with the helper's
// watch-bus flag, which would end them when this connection goes: a program outlives the OBS that started it. Only
// the connection that started a process may signal it through the helper; its end is told to that connection alone.
namespace platform::flatpak {

struct HostCommand {
	std::string folder;
	std::vector<std::string> argv;
	// Added to the helper's own environment, which is the host session's.
	std::vector<std::pair<std::string, std::string>> environment;
	// The sandbox's descriptors that the host process gets, by the number it sees them under; the rest it does
	// not get.
	std::map<std::uint32_t, int> descriptors;
};

struct HostStart {
	ProcessId id = 0; // the host's process id; 0 on failure
	std::string error;
};

class HostCommandClient : public QObject {
	Q_OBJECT

public:
	explicit HostCommandClient(QDBusConnection connection);

	// Asks the helper to start the command. onStarted is called on the event loop once the helper answers; onExited
	// once the host process has ended (never when it could not start), with its exit code or 128 plus the signal.
	void start(const HostCommand &command, std::function<void(const HostStart &start)> onStarted,
		   std::function<void(ExitStatus status)> onExited);

	// Sends the signal to the process group of a process this connection started; onDone gets the helper's error,
	// empty on success.
	void signalGroup(ProcessId id, int signal, std::function<void(const std::string &error)> onDone);

	// The same two calls waiting for the helper's answer, at most timeoutMs, without running the event loop: for
	// the platform calls, which answer at once. onExited is still called on the event loop, or by deliverHeardEnds.
	HostStart startNow(const HostCommand &command, std::function<void(ExitStatus status)> onExited, int timeoutMs);
	std::string signalGroupNow(ProcessId id, int signal, int timeoutMs);

	// Hands on the ends heard so far, for a caller that waits for one outside the event loop.
	void deliverHeardEnds();

private slots:
	void onHostCommandExited(uint id, uint waitStatus);

private:
	QDBusConnection connection;
	std::map<ProcessId, std::function<void(ExitStatus)>> exitWatches;
	// Ends heard while a start was still unanswered, kept until its answer names the process.
	std::map<ProcessId, ExitStatus> earlyExits;
	int pendingStarts = 0;
};

} // namespace platform::flatpak
