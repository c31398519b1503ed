/*
 * Builds one shell command that checks and signals a list of host processes, then turns what it
 * printed back into verdicts. Both halves walk the targets in the same order, so the parser needs
 * the very list the command was built from. The words the script prints must match the table in
 * verdictNamed, or the whole answer is dropped.
 */
#include "launch/platform/flatpak/checked-signal.hpp"

#include "launch/platform/flatpak/host-proc-script.hpp"

namespace platform::flatpak {

// The targets come as arguments, four each (id, uid, start, executable), so no text of theirs is ever parsed by the
// shell. One line a target: "VERDICT ID".
static const char *const signalScript = R"sh(
qm_signal=$1
shift
while [ $# -ge 4 ]; do
	qm_id=$1 qm_want_uid=$2 qm_want_start=$3 qm_want_exe=$4
	shift 4
	if ! qm_read "/proc/$qm_id"; then
		qm_verdict=gone
	elif [ "$qm_uid" != "$qm_want_uid" ]; then
		qm_verdict=user
	elif [ "$qm_start" != "$qm_want_start" ]; then
		qm_verdict=start
	elif [ -z "$qm_exe" ] || [ "$qm_exe" != "$qm_want_exe" ]; then
		qm_verdict=executable
	elif kill -s "$qm_signal" "$qm_id" 2>/dev/null; then
		qm_verdict=signalled
	else
		qm_verdict=failed
	fi
	printf '%s %s\n' $qm_verdict "$qm_id"
done
)sh";

std::vector<std::string> checkedSignalCommand(Request request, const std::vector<HostIdentity> &targets)
{
	// The "sh" after the script becomes $0, so the signal name lands in $1 and the identities
	// follow in fours.
	std::vector<std::string> argv = {"/bin/sh", "-c", std::string(procReaders) + signalScript, "sh",
					 request == Request::force ? "KILL" : "TERM"};
	for (const HostIdentity &target : targets) {
		argv.push_back(std::to_string(target.id));
		argv.push_back(std::to_string(target.userId));
		argv.push_back(std::to_string(target.started));
		// An empty path never gets a signal: the script demands a non-empty qm_exe equal to it.
		argv.push_back(target.executable);
	}
	return argv;
}

static std::optional<SignalVerdict> verdictNamed(std::string_view name)
{
	static const std::pair<std::string_view, SignalVerdict> names[] = {
		{"signalled", SignalVerdict::signalled},
		{"gone", SignalVerdict::gone},
		{"user", SignalVerdict::otherUser},
		{"start", SignalVerdict::otherStart},
		{"executable", SignalVerdict::otherExecutable},
		{"failed", SignalVerdict::failed},
	};
	for (const auto &[text, verdict] : names)
		if (text == name)
			return verdict;
	return std::nullopt;
}

std::optional<std::vector<SignalOutcome>> parseCheckedSignal(std::string_view output,
							     const std::vector<HostIdentity> &targets)
{
	std::vector<SignalOutcome> outcomes;
	for (const HostIdentity &target : targets) {
		// For target 42, "gone 42\n" yields {42, gone}; "gone 43\n", or the line without its
		// newline, voids the outcomes already gathered too.
		const size_t end = output.find('\n');
		if (end == std::string_view::npos)
			return std::nullopt;
		const std::string_view line = output.substr(0, end);
		output.remove_prefix(end + 1);
		const std::string id = std::to_string(target.id);
		const size_t space = line.find(' ');
		if (space == std::string_view::npos || line.substr(space + 1) != id)
			return std::nullopt;
		const auto verdict = verdictNamed(line.substr(0, space));
		if (!verdict)
			return std::nullopt;
		outcomes.push_back({target.id, *verdict});
	}
	// Text left after the last target's line also voids the answer.
	if (!output.empty())
		return std::nullopt;
	return outcomes;
}

} // namespace platform::flatpak
