#pragma once

#include <functional>
#include <string>
#include <vector>

// Runs then with what it asks of the system's processes, and of those files, answered without waiting for the system:
// inside the Flatpak sandbox, where each answer is a host command, on the event loop once the host has been asked
// ahead (platform::askAhead), and only while the registry lives; elsewhere at once.
void whenAskedAhead(const std::vector<std::string> &files, std::function<void()> then);
