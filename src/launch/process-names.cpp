#include "process-names.hpp"
#include "end-watch.hpp"
#include "launch.hpp"
#include "platform/platform.hpp"

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>

// Names compare whole, with ASCII letters folded: other characters are compared as they are.
static std::string foldedName(std::string_view name)
{
	std::string text(name);
	for (char &c : text)
		c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
	return text;
}

static std::string_view fileName(std::string_view path)
{
	const size_t slash = path.find_last_of("/\\");
	return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A process on its way out does not count: its program may be started again at once.
static bool beingEnded(const std::vector<platform::ProcessId> &ending, platform::ProcessId id)
{
	return std::find(ending.begin(), ending.end(), id) != ending.end();
}

// Whether the command line runs the file of that name with those arguments: they end it, right after the program
// itself (argv[0]), or after the script an interpreter runs (argv[1] or argv[2]) when that word names the file. An
// option of the interpreter before the file ("python3 -m http.server") does not name it.
static bool runsWith(const std::vector<std::string> &line, const std::string &name,
		     const std::vector<std::string> &arguments)
{
	if (line.size() <= arguments.size() || !std::equal(arguments.rbegin(), arguments.rend(), line.rbegin()))
		return false;
	const std::size_t file = line.size() - arguments.size() - 1;
	return file == 0 || (file <= 2 && foldedName(fileName(line[file])) == name);
}

bool isProcessRunning(const std::string &executable)
{
	return runningAmong({{executable, std::string()}}).front();
}

std::vector<bool> runningAmong(const std::vector<Command> &commands)
{
	// Identical commands are one: by folded name and argument words, the places of the commands that ask for it.
	using Key = std::pair<std::string, std::vector<std::string>>;
	std::map<Key, std::vector<std::size_t>> wanted;
	for (std::size_t index = 0; index < commands.size(); index++)
		wanted[{foldedName(commands[index].executable), platform::argumentWords(commands[index].arguments)}]
			.push_back(index);
	const std::vector<platform::ProcessId> ending = processesBeingEnded();
	std::vector<bool> running(commands.size(), false);
	// The backend verifies a name the matcher accepts before it answers true, so the last one accepted is the one
	// found; every pass ends at a command not yet found. A command line is read only for a name some command with
	// arguments asks for.
	const Key *accepted = nullptr;
	const auto matches = [&](platform::ProcessId id, std::string_view name) {
		if (beingEnded(ending, id))
			return false;
		const std::string folded = foldedName(name);
		std::vector<std::string> line;
		bool lineRead = false;
		for (auto found = wanted.lower_bound({folded, {}});
		     found != wanted.end() && found->first.first == folded; ++found) {
			const std::vector<std::string> &arguments = found->first.second;
			if (!arguments.empty()) {
				if (!lineRead && !platform::commandLineOf(id, line))
					return false;
				lineRead = true;
				if (!runsWith(line, folded, arguments))
					continue;
			}
			accepted = &found->first;
			return true;
		}
		return false;
	};
	while (!wanted.empty() && platform::anyProcessNamed(matches)) {
		const auto found = wanted.find(*accepted);
		for (const std::size_t index : found->second)
			running[index] = true;
		wanted.erase(found);
	}
	return running;
}
