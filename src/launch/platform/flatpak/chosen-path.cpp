#include "launch/platform/flatpak/chosen-path.hpp"

namespace platform::flatpak {

namespace {

// The folder itself or something in it; "/run/hostile" is not in "/run/host".
bool within(std::string_view path, std::string_view folder)
{
	return path.substr(0, folder.size()) == folder && (path.size() == folder.size() || path[folder.size()] == '/');
}

// What host-os and host-etc (and host, which grants both) mount under /run/host: the rest of the host's root is
// either granted at its own path or not at all.
constexpr std::string_view underRunHost[] = {"/usr", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/etc"};
constexpr std::string_view runHost = "/run/host";

} // namespace

std::optional<std::string> hostPathOf(std::string_view sandboxPath, std::uint32_t userId)
{
	if (within(sandboxPath, "/run/user/" + std::to_string(userId) + "/doc"))
		return std::nullopt;
	if (!within(sandboxPath, runHost))
		return std::string(sandboxPath);
	const std::string_view onHost = sandboxPath.substr(runHost.size());
	for (const std::string_view folder : underRunHost)
		if (within(onHost, folder))
			return std::string(onHost);
	return std::nullopt;
}

} // namespace platform::flatpak
