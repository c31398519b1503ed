/*
 * Picks the backend by one lstat, so even a dangling symlink counts.
 */
#include "launch/platform/flatpak/backend-choice.hpp"

#include <sys/stat.h>

namespace platform::flatpak {

Backend chooseBackend()
{
	struct stat info;
	return lstat("/.flatpak-info", &info) == 0 ? Backend::host : Backend::local;
}

} // namespace platform::flatpak
