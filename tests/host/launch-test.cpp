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
class HostLaunch : public HostTest, public ::testing::WithParamInterface<bool> {
protected:
	void SetUp() override
	{
		HostTest::SetUp();
		if (HasFatalFailure())
			return;
		record = std::make_unique<HelperRecord>(QDir(root()).filePath(QStringLiteral("record")).toStdString());
		setenv("QUICKMUSTER_TEST_RECORD", record->path().c_str(), 1);
		// The running check looks at every process on the machine: names of this process's own keep tests that
		// run at the same time apart.
		const std::string suffix = "-" + std::to_string(getpid());
		chatName = "stream-chat" + suffix;
		treeName = "stream-tree" + suffix;
		ASSERT_TRUE(QDir().mkpath(programs()));
		for (const auto &[from, to] :
		     {std::pair{"stream-chat", chatName}, std::pair{"stream-tree", treeName}}) {
			const QString copy = programs() + QStringLiteral("/") + QString::fromStdString(to);
			ASSERT_TRUE(
				QFile::copy(QStringLiteral(QUICKMUSTER_HELPER_DIR "/") + QLatin1String(from), copy));
			ASSERT_TRUE(
				QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
		}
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
		configText = QStringLiteral(R"({
    "askToLaunch": true,
    "autoclose": %1,
    "currentLoadout": "Other",
    "enabled": false,
    "loadouts": [
        {"name": "Other", "programs": [{"executable": "%3", "path": "%2"}]},
        {"name": "Stream", "programs": [
            {"executable": "%3", "minimized": false, "path": "%2"},
            {"executable": "%4", "minimized": true, "path": "%2"}
        ]}
    ]
}
)")
				     .arg(autoclose ? QStringLiteral("true") : QStringLiteral("false"), programs(),
					  QString::fromStdString(chatName), QString::fromStdString(treeName))
				     .toUtf8();
		ASSERT_TRUE(QDir().mkpath(moduleConfigFolder()));
		QFile file(configFile());
		ASSERT_TRUE(file.open(QIODevice::WriteOnly));
		ASSERT_EQ(file.write(configText), configText.size());
	}

	QString programs() const { return root() + QStringLiteral("/programs"); }
	QString configFile() const { return moduleConfigFolder() + QStringLiteral("config.json"); }

	const HelperStart *started(const std::string &name, int level) const
	{
		for (const HelperStart &start : starts) {
			if (start.name == name && start.level == level)
				return &start;
		}
		return nullptr;
	}

	std::string chatName;
	std::string treeName;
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
	std::vector<std::string> expectedLoad = refusedByTheMissingFrontEnd();
	expectedLoad.push_back("Successfully launched: " + chatName + " (handle: " + launched[0] + ")");
	expectedLoad.push_back("Successfully launched: " + treeName + " (handle: " + launched[1] + ")");
	EXPECT_EQ(loadLog(), expectedLoad);
	EXPECT_NE(launched[0], launched[1]);

	ASSERT_TRUE(record->waitForStarts(4, startDeadlineMs)) << "helpers recorded: " << record->starts().size();
	starts = record->starts();
	ASSERT_EQ(starts.size(), 4u);
	const HelperStart *chat = started(chatName, 0);
	const HelperStart *tree = started(treeName, 0);
	const HelperStart *child = started(treeName, 1);
	const HelperStart *grandchild = started(treeName, 2);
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
		// Each line comes once its process has ended, so in the order they ended: both launched handles and the
		// closer's own two for the tree's descendants. The order of the signals, deepest first, is what the
		// helpers' verdicts below tell.
		ASSERT_EQ(terminated.size(), 4u);
		EXPECT_EQ(std::count(terminated.begin(), terminated.end(), launched[1]), 1);
		EXPECT_GE(std::count(terminated.begin(), terminated.end(), launched[0]), 1);

		ASSERT_TRUE(record->waitForTerms(4, endDeadlineMs))
			<< "terminations recorded: " << record->terms().size();
		for (const HelperTerm &term : record->terms()) {
			const bool leaf = term.name == chatName || term.level == 2;
			EXPECT_EQ(term.verdict, leaf ? "leaf" : "child-first") << term.name << " " << term.level;
		}
		// Ended: gone, or a zombie until someone reaps it (the module's reaper stops when it unloads).
		for (const HelperStart &start : starts)
			EXPECT_TRUE(waitUntilEnded(start.pid, endDeadlineMs)) << start.name << " " << start.level;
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
		for (const HelperStart &start : starts)
			EXPECT_TRUE(waitUntilEnded(start.pid, endDeadlineMs)) << start.name << " " << start.level;
	}

	// Nothing is saved on start-up or unload.
	QFile file(configFile());
	ASSERT_TRUE(file.open(QIODevice::ReadOnly));
	EXPECT_EQ(file.readAll(), configText);
}

INSTANTIATE_TEST_SUITE_P(Autoclose, HostLaunch, ::testing::Bool(),
			 [](const ::testing::TestParamInfo<bool> &param) { return param.param ? "On" : "Off"; });
