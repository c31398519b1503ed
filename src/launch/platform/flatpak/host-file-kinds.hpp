#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What kind of file each path names as the host sees it, asked by one host command for any number of paths.
namespace platform::flatpak {

// A regular file that may be run, something else, or nothing.
enum class FileKind { program, file, none };

std::vector<std::string> fileKindsCommand(const std::vector<std::string> &paths);

// The kinds of the count paths in their order, or nothing when the output is not exactly what the command writes.
std::optional<std::vector<FileKind>> parseFileKinds(std::string_view output, std::size_t count);

} // namespace platform::flatpak
