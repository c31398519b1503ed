#include "launch/platform/flatpak/host-pass.hpp"

#include "launch/platform/flatpak/host-file-kinds.hpp"
#include "launch/platform/flatpak/host-output.hpp"
#include "launch/platform/timers.hpp"

#include <QDBusConnection>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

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

// A host command run on the event loop for what looks answer from, one at a time: one that has not ended once no
// output could be waited for any longer is given up, and what it brings later is dropped.
struct Background {
	bool running = false;
	timers::Clock::time_point began;
	std::uint64_t runs = 0;
	// Called once the run under way is over, however it ended: a run given up hands them to the next.
	std::vector<std::function<void()>> afterRun;

	void run(const std::vector<std::string> &argv,
		 std::function<void(const std::string &output, std::uint64_t run)> onOutput)
	{
		if (running && timers::now() - began < outputDeadline)
			return;
		running = true;
		began = timers::now();
		runForOutput(helper(), argv,
			     [this, run = ++runs, onOutput = std::move(onOutput)](const HostOutput &result) {
				     if (run != runs)
					     return;
				     running = false;
				     if (result.ended)
					     onOutput(result.output, run);
				     for (const std::function<void()> &over : std::exchange(afterRun, {}))
					     over();
			     });
	}

	void forget()
	{
		running = false;
		++runs;
		afterRun.clear();
	}
};

// A launch's questions asked ahead: then is called once the listing and the file kinds have come, or once no output
// could be waited for any longer.
struct Ahead {
	int owed = 2;
	std::function<void()> then;
	timers::Id deadline = 0;

	void answered()
	{
		if (!then || --owed > 0)
			return;
		timers::cancel(deadline);
		std::exchange(then, nullptr)();
	}

	void givenUp()
	{
		if (then)
			std::exchange(then, nullptr)();
	}
};
std::vector<std::weak_ptr<Ahead>> aheads;

// The latest complete listing, whichever call took it, and the one being taken on the event loop.
std::shared_ptr<const HostListing> latest;
timers::Clock::time_point latestTaken;
Background listingRun;
std::function<void(const HostListing &, std::uint64_t)> listingListener;
// The kind of each path as last asked, and when; looks answer from it while it is recent.
struct KnownKind {
	FileKind kind;
	timers::Clock::time_point asked;
};
std::map<std::string, KnownKind> recentKinds;
Background kindsRun;
// The processes asked about by id that the host had, as last asked, and when; looks answer from them while they are
// recent. One the host no longer had is asked again.
struct KnownOne {
	HostProcess process;
	timers::Clock::time_point asked;
};
std::map<ProcessId, KnownOne> recentOnes;
Background onesRun;
// While a look runs: the listing it answers from where the pass has none of its own, whether it did, and the paths
// whose kinds it took from recentKinds.
bool looking = false;
std::shared_ptr<const HostListing> looked;
bool lookedAt = false;
std::vector<std::string> kindsLookedAt;
std::vector<ProcessId> onesLookedAt;

void noteLatest(const HostListing &fresh)
{
	latest = std::make_shared<const HostListing>(fresh);
	latestTaken = timers::now();
}

void noteKind(const std::string &path, FileKind kind)
{
	recentKinds[path] = {kind, timers::now()};
}

void noteOnes(const HostListing &read, const std::vector<ProcessId> &asked)
{
	for (const ProcessId each : asked) {
		const HostProcess *process = find(read, each);
		if (process)
			recentOnes[each] = {*process, timers::now()};
		else
			recentOnes.erase(each);
	}
}

void refreshOnes(const std::vector<ProcessId> &ids)
{
	onesRun.run(hostListingCommand(ids, true), [ids](const std::string &output, std::uint64_t) {
		if (const auto read = parseHostListing(output))
			noteOnes(*read, ids);
	});
}

void refreshKinds(const std::vector<std::string> &paths)
{
	kindsRun.run(fileKindsCommand(paths), [paths](const std::string &output, std::uint64_t) {
		if (const auto kinds = parseFileKinds(output, paths.size()))
			for (std::size_t index = 0; index < paths.size(); index++)
				noteKind(paths[index], (*kinds)[index]);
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
	// A look within a look is part of it.
	if (looking) {
		look();
		return;
	}
	looked = latest && timers::now() - latestTaken < recentEnough ? latest : nullptr;
	lookedAt = false;
	kindsLookedAt.clear();
	onesLookedAt.clear();
	looking = true;
	look();
	looking = false;
	looked.reset();
	if (lookedAt)
		listInBackground();
	if (!kindsLookedAt.empty())
		refreshKinds(kindsLookedAt);
	if (!onesLookedAt.empty())
		refreshOnes(onesLookedAt);
}

void listInBackground()
{
	listingRun.run(hostListingCommand({}, false), [](const std::string &output, std::uint64_t run) {
		const auto fresh = parseHostListing(output);
		if (!fresh)
			return;
		noteLatest(*fresh);
		if (listingListener)
			listingListener(*fresh, run);
	});
}

void askAhead(const std::vector<std::string> &files, std::function<void()> then)
{
	auto ahead = std::make_shared<Ahead>();
	ahead->then = std::move(then);
	ahead->deadline = timers::schedule(outputDeadline, [ahead] { ahead->givenUp(); });
	aheads.erase(std::remove_if(aheads.begin(), aheads.end(),
				    [](const std::weak_ptr<Ahead> &weak) { return weak.expired(); }),
		     aheads.end());
	aheads.push_back(ahead);
	const auto listed = [ahead] {
		listInBackground();
		listingRun.afterRun.push_back([ahead] { ahead->answered(); });
	};
	// A listing begun before the question may still show what has ended since ("Quit Apps" just before a launch):
	// the answer is the next one.
	if (listingRun.running)
		listingRun.afterRun.push_back(listed);
	else
		listed();
	if (files.empty()) {
		ahead->answered();
		return;
	}
	runForOutput(helper(), fileKindsCommand(files), [files, ahead](const HostOutput &result) {
		if (const auto kinds = result.ended ? parseFileKinds(result.output, files.size()) : std::nullopt)
			for (std::size_t index = 0; index < files.size(); index++)
				noteKind(files[index], (*kinds)[index]);
		ahead->answered();
	});
}

void hearListings(std::function<void(const HostListing &listing, std::uint64_t number)> listener)
{
	listingListener = std::move(listener);
}

std::uint64_t listingsBegun()
{
	return listingRun.runs;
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
	// A launch's later turns answer from the latest.
	if (latest) {
		auto more = std::make_shared<HostListing>(*latest);
		more->processes.push_back(process);
		latest = std::move(more);
		if (looked)
			looked = latest;
	}
	ones[process.id] = process;
	recentOnes[process.id] = {process, timers::now()};
}

const HostProcess *one(ProcessId id, const std::vector<ProcessId> &others)
{
	openPass();
	// A look's answer stays out of the pass, as a file's kind does.
	const auto recent = recentOnes.find(id);
	if (looking && ones.find(id) == ones.end() && recent != recentOnes.end() &&
	    timers::now() - recent->second.asked < recentEnough) {
		if (std::find(onesLookedAt.begin(), onesLookedAt.end(), id) == onesLookedAt.end())
			onesLookedAt.push_back(id);
		return &recent->second.process;
	}
	if (ones.find(id) == ones.end()) {
		std::vector<ProcessId> asked = {id};
		for (const ProcessId other : others)
			if (other != id && ones.find(other) == ones.end())
				asked.push_back(other);
		const auto read = listHost(asked);
		if (!read)
			return nullptr;
		noteOnes(*read, asked);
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
	// A look's answer stays out of the pass, whose later questions (a launch's) are answered fresh.
	const auto recent = recentKinds.find(path);
	if (looking && recent != recentKinds.end() && timers::now() - recent->second.asked < recentEnough) {
		kindsLookedAt.push_back(path);
		return recent->second.kind;
	}
	const auto output = outputNow(helper(), fileKindsCommand({path}), outputDeadline,
				      [](const std::string &text) { return !text.empty() && text.back() == '\n'; });
	const auto kinds = output ? parseFileKinds(*output, 1) : std::nullopt;
	const FileKind kind = kinds ? kinds->front() : FileKind::none;
	noteKind(path, kind);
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
	recentKinds.clear();
	recentOnes.clear();
	listingRun.forget();
	kindsRun.forget();
	onesRun.forget();
	// Asked for by a registry that is going: never answered.
	for (const std::weak_ptr<Ahead> &weak : aheads)
		if (const auto ahead = weak.lock()) {
			timers::cancel(ahead->deadline);
			ahead->then = nullptr;
		}
	aheads.clear();
	listingListener = nullptr;
	client.reset();
}

} // namespace platform::flatpak::pass
