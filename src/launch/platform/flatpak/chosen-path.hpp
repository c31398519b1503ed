#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Where the host finds a file that the sandbox sees at a path: what a file dialog inside the sandbox answers with is
// the sandbox's path, and a program is started on the host.
namespace platform::flatpak {

// The host's path: the same for what --filesystem grants, and without the prefix for the host's operating system and
// configuration, which Flatpak shows under /run/host. Nothing for a file that only the document portal lends
// (/run/user/UID/doc/...) or any other path under /run/host, which the host knows by no path this can tell.
std::optional<std::string> hostPathOf(std::string_view sandboxPath, std::uint32_t userId);

} // namespace platform::flatpak
