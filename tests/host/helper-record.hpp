#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

// What the helper programs (tests/obs/helpers) append to the file named by QUICKMUSTER_TEST_RECORD.
struct HelperStart {
	std::string name;
	int level = 0; // 0 for the launched process, 1 for its child, 2 for the grandchild
	pid_t pid = 0;
	pid_t parent = 0;
	pid_t session = 0;
};

struct HelperTerm {
	std::string name;
	int level = 0;
	pid_t pid = 0;
	std::string verdict; // "leaf", "child-first" or "child-not-signalled"
};

class HelperRecord {
public:
	explicit HelperRecord(std::string path) : file(std::move(path)) {}
	const std::string &path() const { return file; }

	std::vector<HelperStart> starts() const;
	std::vector<HelperTerm> terms() const;
	// Wait until at least this many lines are there; false at the deadline.
	bool waitForStarts(size_t count, int deadlineMs) const;
	bool waitForTerms(size_t count, int deadlineMs) const;

private:
	std::vector<std::string> lines(const std::string &kind) const;
	std::string file;
};

// Running: present and not a zombie. Ended processes whose parent does not reap them stay zombies.
bool processRunning(pid_t pid);
bool waitUntilEnded(pid_t pid, int deadlineMs);
// Whether SIGTERM was sent to the process and is still pending in it (the helpers keep it blocked).
bool termPending(pid_t pid);
