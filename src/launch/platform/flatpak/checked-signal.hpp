#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launch/platform/platform.hpp"

// Ending host processes that the helper did not start on this connection (the rest of a tree, programs taken back
// after a restart): one host command checks each process against what was recorded of it and signals it at once,
// in the same shell, so that the check and the signal are a few instructions apart instead of a call each way.
namespace platform::flatpak {

// Who the process must still be.
struct HostIdentity {
	ProcessId id = 0;
	std::uint32_t userId = 0;
	std::uint64_t started = 0;
	std::string executable;
};

enum class SignalVerdict {
	signalled,
	gone,            // no process of that id
	otherUser,       // it runs as another user
	otherStart,      // another start time: the id was given to a new process
	otherExecutable, // it runs another file, or one that cannot be read
	failed,          // kill refused
};

struct SignalOutcome {
	ProcessId id = 0;
	SignalVerdict verdict = SignalVerdict::failed;
};

// The host command: /bin/sh with the script, the signal (ask: TERM, force: KILL) and the identities.
std::vector<std::string> checkedSignalCommand(Request request, const std::vector<HostIdentity> &targets);

// One outcome per target in their order, or nothing when the output is not exactly that.
std::optional<std::vector<SignalOutcome>> parseCheckedSignal(std::string_view output,
							     const std::vector<HostIdentity> &targets);

} // namespace platform::flatpak
