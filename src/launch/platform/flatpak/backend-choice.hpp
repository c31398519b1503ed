#pragma once

// Which backend starts, finds and ends the programs: the local one, or the host path when the plug-in runs inside a
// Flatpak sandbox, whose processes are not the user's programs and whose /proc does not show them.
namespace platform::flatpak {

enum class Backend { local, host };

// Flatpak puts /.flatpak-info into every sandbox it makes, and nothing else puts one there: the host path is chosen
// when that file exists, and only then.
Backend chooseBackend();

} // namespace platform::flatpak
