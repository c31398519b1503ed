#include "launch/platform/flatpak/host-pass.hpp"

#include "launch/platform/flatpak/host-output.hpp"
#include "launch/platform/timers.hpp"

#include <QDBusConnection>

#include <map>
#include <memory>

namespace platform::flatpak::pass {

namespace {

// Where no event loop runs to end a pass, it ends once it is this old.
constexpr std::chrono::milliseconds longestPass{5000};

std::unique_ptr<HostCommandClient> client;
std::optional<HostListing> listing;
std::map<std::string, FileKind> fileKinds;
// Processes asked about by id while no listing of every process was taken; nothing for an id the host has not.
std::map<ProcessId, std::optional<HostProcess>> ones;
timers::Id passEnd = 0;
timers::Clock::time_point passBegan;

// The latest complete listing, whichever call took it, and the one being taken on the event loop.
std::shared_ptr<const HostListing> latest;
timers::Clock::time_point latestTaken;
bool refreshing = false;
timers::Clock::time_point refreshBegan;
unsigned refreshes = 0;
// While a look runs: the listing it answers from where the pass has none of its own, and whether it did.
bool looking = false;
std::shared_ptr<const HostListing> looked;
bool lookedAt = false;

void noteLatest(const HostListing &fresh)
{
	latest = std::make_shared<const HostListing>(fresh);
	latestTaken = timers::now();
}

// One listing at a time; one that has not ended once no output could be waited for any longer is given up, and what
// it brings later is dropped.
void refresh()
{
	if (refreshing && timers::now() - refreshBegan < outputDeadline)
		return;
	refreshing = true;
	refreshBegan = timers::now();
	runForOutput(helper(), hostListingCommand({}, false), [run = ++refreshes](const HostOutput &result) {
		if (run != refreshes)
			return;
		refreshing = false;
		const auto fresh = result.ended ? parseHostListing(result.output) : std::nullopt;
		if (fresh)
			noteLatest(*fresh);
	});
}

void endPass()
{
	passEnd = 0;
	listing.reset();
	fileKinds.clear();
	ones.clear();
}

void openPass()
{
	if (passEnd != 0 && timers::now() - passBegan > longestPass) {
		timers::cancel(passEnd);
		endPass();
	}
	if (passEnd != 0)
		return;
	passBegan = timers::now();
	passEnd = timers::schedule(std::chrono::milliseconds(0), endPass);
}

} // namespace

HostCommandClient &helper()
{
	if (!client)
		client = std::make_unique<HostCommandClient>(QDBusConnection::sessionBus());
	return *client;
}

std::optional<HostListing> listHost(const std::vector<ProcessId> &only)
{
	const auto output = outputNow(helper(), hostListingCommand(only, !only.empty()), outputDeadline,
				      [](const std::string &text) { return parseHostListing(text).has_value(); });
	return output ? parseHostListing(*output) : std::nullopt;
}

const HostListing *current()
{
	openPass();
	if (!listing && looking && looked) {
		lookedAt = true;
		return looked.get();
	}
	if (!listing) {
		listing = listHost();
		if (listing)
			noteLatest(*listing);
	}
	return listing ? &*listing : nullptr;
}

void whileLooking(const std::function<void()> &look)
{
	looked = latest && timers::now() - latestTaken < recentEnough ? latest : nullptr;
	lookedAt = false;
	looking = true;
	look();
	looking = false;
	looked.reset();
	if (lookedAt)
		refresh();
}

void keep(HostListing fresh)
{
	openPass();
	noteLatest(fresh);
	listing = std::move(fresh);
}

void add(const HostProcess &process)
{
	if (listing)
		listing->processes.push_back(process);
	ones[process.id] = process;
}

const HostProcess *one(ProcessId id, const std::vector<ProcessId> &others)
{
	openPass();
	if (ones.find(id) == ones.end()) {
		std::vector<ProcessId> asked = {id};
		for (const ProcessId other : others)
			if (other != id && ones.find(other) == ones.end())
				asked.push_back(other);
		const auto read = listHost(asked);
		if (!read)
			return nullptr;
		for (const ProcessId each : asked) {
			const HostProcess *process = find(*read, each);
			ones[each] = process ? std::optional<HostProcess>(*process) : std::nullopt;
		}
	}
	const auto &known = ones[id];
	return known ? &*known : nullptr;
}

FileKind fileKind(const std::string &path)
{
	openPass();
	auto known = fileKinds.find(path);
	if (known != fileKinds.end())
		return known->second;
	static const char *const script =
		R"sh(if [ -f "$1" ] && [ -x "$1" ]; then echo program; elif [ -e "$1" ]; then echo file; else echo none; fi)sh";
	const auto output = outputNow(helper(), {"/bin/sh", "-c", script, "sh", path}, outputDeadline,
				      [](const std::string &text) { return !text.empty() && text.back() == '\n'; });
	const FileKind kind = !output                  ? FileKind::none
			      : *output == "program\n" ? FileKind::program
			      : *output == "file\n"    ? FileKind::file
						       : FileKind::none;
	return fileKinds.emplace(path, kind).first->second;
}

const HostProcess *find(const HostListing &processes, ProcessId id)
{
	for (const HostProcess &process : processes.processes)
		if (process.id == id)
			return &process;
	return nullptr;
}

bool runsNothing(const HostProcess &process)
{
	return process.executable.empty() && process.arguments.empty();
}

void shutdown()
{
	timers::cancel(passEnd);
	endPass();
	latest.reset();
	refreshing = false;
	client.reset();
}

} // namespace platform::flatpak::pass
