/*
 * Asks one shell run for the kind of every path and reads the answers back strictly, matched to
 * the paths by position alone.
 */
#include "launch/platform/flatpak/host-file-kinds.hpp"

namespace platform::flatpak {

// One line a path.
static const char *const kindsScript = R"sh(for qm_path; do
	if [ -f "$qm_path" ] && [ -x "$qm_path" ]; then echo program; elif [ -e "$qm_path" ]; then echo file; else echo none; fi
done)sh";

std::vector<std::string> fileKindsCommand(const std::vector<std::string> &paths)
{
	// The last "sh" becomes $0; without it the first path would be taken for $0 and skipped by the
	// loop.
	std::vector<std::string> argv = {"/bin/sh", "-c", kindsScript, "sh"};
	argv.insert(argv.end(), paths.begin(), paths.end());
	return argv;
}

std::optional<std::vector<FileKind>> parseFileKinds(std::string_view output, std::size_t count)
{
	std::vector<FileKind> kinds;
	std::size_t from = 0;
	for (std::size_t end; (end = output.find('\n', from)) != std::string_view::npos; from = end + 1) {
		const std::string_view word = output.substr(from, end - from);
		if (word == "program")
			kinds.push_back(FileKind::program);
		else if (word == "file")
			kinds.push_back(FileKind::file);
		else if (word == "none")
			kinds.push_back(FileKind::none);
		else
			return std::nullopt;
	}
	// After the loop, from is just past the last newline: "file\nno" leaves 5 of 7, a cut-off
	// answer, and is refused.
	if (from != output.size() || kinds.size() != count)
		return std::nullopt;
	return kinds;
}

} // namespace platform::flatpak
