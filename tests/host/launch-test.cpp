#include "helper-record.hpp"
#include "host-fixture.hpp"

#include <QDir>
#include <QFile>

#include <obs.h>
#include <util/base.h>

#include <regex>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

static const int startDeadlineMs = 5000;
static const int endDeadlineMs = 5000;

static std::string handleIn(const LogLine &line, const std::string &prefix)
{
	static const std::regex pattern("\\(handle: (0x[0-9a-f]+)\\)$");
	std::smatch match;
	if (line.text.compare(0, prefix.size(), prefix) != 0 || !std::regex_search(line.text, match, pattern))
		return std::string();
	return match[1];
}

static std::vector<std::string> handlesIn(const std::vector<LogLine> &lines, const std::string &prefix)
{
	std::vector<std::string> handles;
	for (const LogLine &line : lines) {
		const std::string handle = handleIn(line, prefix);
		if (!handle.empty()) {
			EXPECT_EQ(line.level, LOG_INFO) << line.text;
			handles.push_back(handle);
		}
	}
	return handles;
}

// "--quickmuster Stream" with a loadout "Stream" of two helpers, one of which starts a child that starts a grandchild.
class HostLaunch : public HostTest, public ::testing::WithParamInterface<bool>
{
protected:
	void SetUp() override
	{
		HostTest::SetUp();
		if (HasFatalFailure())
			return;
		record = std::make_unique<HelperRecord>(QDir(root()).filePath(QStringLiteral("record")).toStdString());
		setenv("QUICKMUSTER_TEST_RECORD", record->path().c_str(), 1);
	}

	void TearDown() override
	{
		HostTest::TearDown();
		// Whatever a failed test left running ends here; the record names only processes this test started.
		if (!record)
			return;
		for (const HelperStart &start : record->starts()) {
			if (processRunning(start.pid))
				kill(start.pid, SIGKILL);
			if (start.parent == getpid())
				waitpid(start.pid, nullptr, 0);
		}
	}

	void writeConfig(bool autoclose)
	{
		const QString helpers = QStringLiteral(QUICKMUSTER_HELPER_DIR);
		configText = QStringLiteral(R"({
    "askToLaunch": true,
    "autoclose": %1,
    "currentLoadout": "Other",
    "enabled": false,
    "loadouts": [
        {"name": "Other", "programs": [{"executable": "stream-chat", "path": "%2"}]},
        {"name": "Stream", "programs": [
            {"executable": "stream-chat", "minimized": false, "path": "%2"},
            {"executable": "stream-tree", "minimized": true, "path": "%2"}
        ]}
    ]
}
)")
				     .arg(autoclose ? QStringLiteral("true") : QStringLiteral("false"), helpers)
				     .toUtf8();
		ASSERT_TRUE(QDir().mkpath(moduleConfigFolder()));
		QFile file(configFile());
		ASSERT_TRUE(file.open(QIODevice::WriteOnly));
		ASSERT_EQ(file.write(configText), configText.size());
	}

	QString configFile() const { return moduleConfigFolder() + QStringLiteral("config.json"); }

	const HelperStart *started(const std::string &name, int level) const
	{
		for (const HelperStart &start : starts) {
			if (start.name == name && start.level == level)
				return &start;
		}
		return nullptr;
	}

	std::unique_ptr<HelperRecord> record;
	std::vector<HelperStart> starts;
	QByteArray configText;
};

TEST_P(HostLaunch, NamedLoadoutIsLaunchedAndClosedOnUnloadOnlyWithAutoclose)
{
	const bool autoclose = GetParam();
	writeConfig(autoclose);
	startLibobs({"--quickmuster", "Stream"});
	obs_module_t *module = openModule();
	ASSERT_NE(module, nullptr);
	ASSERT_TRUE(initModule(module));

	// Named on the command line: launched although the plug-in is off and would ask; no prompt, no box.
	EXPECT_TRUE(boxes.seen.empty());
	EXPECT_EQ(visibleWindows(), QStringList());
	const std::vector<std::string> launched = handlesIn(loadLines, "Successfully launched: ");
	ASSERT_EQ(launched.size(), 2u);
	const std::vector<std::string> expectedLoad = {
		"Tried to call obs_frontend_add_tools_menu_item with no callbacks!",
		"Successfully launched: stream-chat (handle: " + launched[0] + ")",
		"Successfully launched: stream-tree (handle: " + launched[1] + ")",
	};
	EXPECT_EQ(loadLog(), expectedLoad);
	EXPECT_NE(launched[0], launched[1]);

	ASSERT_TRUE(record->waitForStarts(4, startDeadlineMs)) << "helpers recorded: " << record->starts().size();
	starts = record->starts();
	ASSERT_EQ(starts.size(), 4u);
	const HelperStart *chat = started("stream-chat", 0);
	const HelperStart *tree = started("stream-tree", 0);
	const HelperStart *child = started("stream-tree", 1);
	const HelperStart *grandchild = started("stream-tree", 2);
	ASSERT_TRUE(chat && tree && child && grandchild);
	for (const HelperStart *launchedProcess : {chat, tree}) {
		EXPECT_EQ(launchedProcess->parent, getpid());
		// A session of its own, so a Ctrl+C in OBS's terminal does not reach it.
		EXPECT_EQ(launchedProcess->session, launchedProcess->pid);
	}
	EXPECT_EQ(child->parent, tree->pid);
	EXPECT_EQ(grandchild->parent, child->pid);
	for (const HelperStart &start : starts)
		EXPECT_TRUE(processRunning(start.pid)) << start.name << " " << start.level;

	shutdownLibobs();
	const std::vector<std::string> terminated = handlesIn(unloadLines, "Successfully terminated process ");

	if (autoclose) {
		// In launch order, each launched process after its descendants: chat, then the tree's two, then the
		// tree.
		ASSERT_EQ(terminated.size(), 4u);
		EXPECT_EQ(terminated[0], launched[0]);
		EXPECT_EQ(terminated[3], launched[1]);
		for (size_t i : {1u, 2u}) {
			EXPECT_NE(terminated[i], launched[0]);
			EXPECT_NE(terminated[i], launched[1]);
		}
		EXPECT_NE(terminated[1], terminated[2]);

		ASSERT_TRUE(record->waitForTerms(4, endDeadlineMs))
			<< "terminations recorded: " << record->terms().size();
		for (const HelperTerm &term : record->terms()) {
			const std::string expected = term.level == 0 && term.name == "stream-chat" ? "leaf"
						     : term.level == 2                             ? "leaf"
												   : "child-first";
			EXPECT_EQ(term.verdict, expected) << term.name << " " << term.level;
		}
		for (const HelperStart *launchedProcess : {chat, tree}) {
			int status = -1;
			EXPECT_EQ(waitpid(launchedProcess->pid, &status, 0), launchedProcess->pid);
			EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << launchedProcess->name;
		}
		for (const HelperStart *descendant : {child, grandchild})
			EXPECT_TRUE(waitUntilEnded(descendant->pid, endDeadlineMs)) << descendant->level;
	} else {
		EXPECT_TRUE(terminated.empty());
		EXPECT_TRUE(record->terms().empty());
		for (const HelperStart &start : starts) {
			EXPECT_TRUE(processRunning(start.pid)) << start.name << " " << start.level;
			EXPECT_FALSE(termPending(start.pid)) << start.name << " " << start.level;
		}
		for (const HelperStart *process : {grandchild, child, tree, chat})
			kill(process->pid, SIGTERM);
		ASSERT_TRUE(record->waitForTerms(4, endDeadlineMs));
		for (const HelperStart *launchedProcess : {chat, tree})
			EXPECT_EQ(waitpid(launchedProcess->pid, nullptr, 0), launchedProcess->pid);
	}

	// Nothing is saved on start-up or unload.
	QFile file(configFile());
	ASSERT_TRUE(file.open(QIODevice::ReadOnly));
	EXPECT_EQ(file.readAll(), configText);
}

INSTANTIATE_TEST_SUITE_P(Autoclose, HostLaunch, ::testing::Bool(),
			 [](const ::testing::TestParamInfo<bool> &param) { return param.param ? "On" : "Off"; });
