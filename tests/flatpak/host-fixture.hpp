#pragma once

#include "launch/platform/flatpak/checked-signal.hpp"
#include "launch/platform/flatpak/host-command-client.hpp"
#include "launch/platform/flatpak/host-listing.hpp"

#include "scratch-folder.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Runs inside the test sandbox: the host's session helper on the session bus, the sandbox's own /proc, and the
// scratch folder at the same path on both sides. What a case starts on the host is killed at its end.
class HostFixture : public ::testing::Test {
protected:
	HostFixture();
	~HostFixture() override;
	void SetUp() override;

	// Runs the event loop until done() holds or 30 s have passed; gives done().
	static bool waitFor(const std::function<bool()> &done);

	struct Started {
		platform::flatpak::HostStart start;
		std::optional<platform::ExitStatus> exit;
	};
	// Starts the command on the host and waits for the helper's answer; the exit is filled in once heard.
	std::shared_ptr<Started> start(const platform::flatpak::HostCommand &command);
	std::shared_ptr<Started> start(const std::vector<std::string> &argv);
	// The file's text once it ends with a newline (a program writes it and goes on).
	std::string waitForLine(const std::string &path);
	// The host's processes, from the real listing command through the helper.
	platform::flatpak::HostListing listHost(bool executables = true);
	static std::optional<platform::flatpak::HostProcess> find(const platform::flatpak::HostListing &listing,
								  platform::ProcessId id);
	std::vector<platform::flatpak::SignalOutcome>
	signalChecked(platform::Request request, const std::vector<platform::flatpak::HostIdentity> &targets);

	ScratchFolder scratch;
	platform::flatpak::HostCommandClient client;
	std::set<platform::ProcessId> startedIds;
};
