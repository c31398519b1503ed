// The desktop's opener says by its exit status whether a document was opened; some run as long as the application
// they start. Stand-ins for xdg-open, first on PATH, note their process ids and end as a real one would.
#include "log-witness.hpp"
#include "process-table.hpp"
#include "system-fixture.hpp"

#include "launch/launch.hpp"
#include "launch/opener-watch.hpp"
#include "launch/process-closer.hpp"

#include <util/base.h>

#include <cstdlib>
#include <sstream>

namespace {

struct OpenerBehaviour {
	const char *what;
	const char *body;
	// The line logged, with the document's name after it (a success) or inside it (a failure).
	bool opened;
	int code;
	// Whether the opener is still running when the line is written.
	bool runningAtLine;
};

void PrintTo(const OpenerBehaviour &row, std::ostream *out)
{
	*out << row.what;
}

} // namespace

class OpenerOutcomes : public SystemTest, public ::testing::WithParamInterface<OpenerBehaviour> {};

TEST_P(OpenerOutcomes, DecideTheDocumentsLine)
{
	const OpenerBehaviour &row = GetParam();
	const std::string openers = scratch.folder("opener");
	const std::string pids = scratch.path + "/opener-pids";
	scratch.write(openers, "xdg-open", "#!/bin/sh\necho $$ >>\"" + pids + "\"\n" + row.body + "\n", 0755);
	const std::string folder = scratch.folder("docs");
	scratch.write(folder, "notes.qmunknown", "set list\n");
	PathOverride path(openers + ":" + std::getenv("PATH"));
	pid_t opener = 0;
	LogWitness witness([&] { return isAlive(opener) ? "running" : "ended"; });

	EXPECT_TRUE(launchAll({{folder, "notes.qmunknown", false}})) << "handed to the opener counts as opened";
	ASSERT_TRUE(waitFor([&] { return bool(std::istringstream(readFile(pids)) >> opener); }));
	ASSERT_TRUE(waitFor([&] { return !log.lines.empty(); }));

	std::vector<LogLine> expected;
	if (row.opened) {
		expected = {{LOG_INFO, "Successfully opened file: notes.qmunknown"}};
	} else {
		expected = {
			{LOG_WARNING, "Failed to open file 'notes.qmunknown', error code: " + std::to_string(row.code)},
			{LOG_INFO, "Reason for 'notes.qmunknown': no application opens this file"}};
	}
	EXPECT_EQ(log.lines, expected);
	EXPECT_EQ(witness.when(expected[0].text), row.runningAtLine ? "running" : "ended");
	// A later exit, whatever its status, adds nothing.
	ASSERT_TRUE(waitFor([&] { return isGone(opener); }));
	runEventsFor(100);
	EXPECT_EQ(log.lines.size(), expected.size());
}

INSTANTIATE_TEST_SUITE_P(System, OpenerOutcomes,
			 ::testing::Values(OpenerBehaviour{"no application for the file type", "exit 3", false, 3,
							   false},
					   OpenerBehaviour{"opened and done", "exit 0", true, 0, false},
					   OpenerBehaviour{"running as long as the application, failing later",
							   "sleep 3; exit 3", true, 0, true}));
