#include "process-names.hpp"
#include "end-watch.hpp"
#include "launch.hpp"
#include "platform/platform.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>

// Names compare whole, with ASCII letters folded: other characters are compared as they are.
static std::string foldedName(std::string_view name)
{
	std::string text(name);
	for (char &c : text)
		c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
	return text;
}

// A process on its way out does not count: its program may be started again at once.
static bool beingEnded(const std::vector<platform::ProcessId> &ending, platform::ProcessId id)
{
	return std::find(ending.begin(), ending.end(), id) != ending.end();
}

bool isProcessRunning(const std::string &executable)
{
	return !runningAmong({executable}).empty();
}

std::unordered_set<std::string> runningAmong(const std::vector<std::string> &executables)
{
	std::unordered_map<std::string, std::vector<std::string>> wanted;
	for (const std::string &executable : executables)
		wanted[foldedName(executable)].push_back(executable);
	const std::vector<platform::ProcessId> ending = processesBeingEnded();
	std::unordered_set<std::string> running;
	// The backend verifies a name the matcher accepts before it answers true, so the last one accepted is the one
	// found; every pass ends at a name not yet found.
	std::string accepted;
	const auto matches = [&](platform::ProcessId id, std::string_view name) {
		std::string folded = foldedName(name);
		if (!wanted.count(folded) || beingEnded(ending, id))
			return false;
		accepted = std::move(folded);
		return true;
	};
	while (!wanted.empty() && platform::anyProcessNamed(matches)) {
		const auto found = wanted.find(accepted);
		running.insert(found->second.begin(), found->second.end());
		wanted.erase(found);
	}
	return running;
}
