/*
 * Runs the built module inside libobs and checks its two hotkeys from registration to effect. The
 * bindings table and boundFile state the same keys twice, once as libobs combinations and once as
 * stored JSON, so the tests can go in through one form and compare in the other. Files the module
 * is to read are written before loadModule, and what it saves is read back after shutdownLibobs.
 * The last test follows the whole path: saved file, loaded bindings, injected keys, processes
 * started and ended.
 */
#include "host-fixture.hpp"
#include "helper-files.hpp"
#include "process-probe.hpp"
#include "scratch-folder.hpp"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <obs.h>

#include <algorithm>
#include <cstring>
#include <tuple>

// The longest wait, for each process by itself, for a helper to report and later for it to end.
static const int deadlineMs = 10000;

// A key of each hotkey, as OBS's Hotkeys settings set it.
struct Binding {
	// The name the module registers, which is also its key in hotkeys.json.
	const char *hotkey;
	// INTERACT_ flags joined with OR; the quit key holds two of them, which the saved form spells
	// as two separate true members.
	uint32_t modifiers;
	// libobs's name for the key, turned into a key code by combinationOf.
	const char *key;
};

// The order matters: the last test presses index 0 to launch and index 1 to quit.
static const Binding bindings[] = {
	{"quickmuster.launch", INTERACT_SHIFT_KEY, "OBS_KEY_F9"},
	{"quickmuster.quit", INTERACT_SHIFT_KEY | INTERACT_CONTROL_KEY, "OBS_KEY_F10"},
};

// Those bindings as hotkeys.json holds them: libobs's own form, each held modifier by name.
static const QByteArray boundFile = R"({
    "quickmuster.launch": [{"shift": true, "key": "OBS_KEY_F9"}],
    "quickmuster.quit": [{"shift": true, "control": true, "key": "OBS_KEY_F10"}]
})";

// Compact, so that a save by the module, which indents, would show.
static const QByteArray storedConfig = R"({"autoclose":false,"currentLoadout":"Stream","enabled":false,)"
				       R"("loadouts":[{"name":"Stream","programs":[]}]})";

class DllHostHotkeys : public DllHostTest {
protected:
	void TearDown() override
	{
		DllHostTest::TearDown();
		// Whatever a failed test left running ends here.
		for (const OwnedHandle &process : watched)
			endProcess(process.get());
	}

	static QString bindingsFile() { return moduleConfigFolder() + QStringLiteral("hotkeys.json"); }

	// The id libobs gave the hotkey when the module registered it, or OBS_INVALID_HOTKEY_ID when
	// no hotkey has that name, as before the module is loaded.
	static obs_hotkey_id hotkeyNamed(const char *name)
	{
		std::pair<const char *, obs_hotkey_id> search = {name, OBS_INVALID_HOTKEY_ID};
		obs_enum_hotkeys(
			[](void *data, obs_hotkey_id id, obs_hotkey_t *hotkey) {
				auto *wanted = static_cast<std::pair<const char *, obs_hotkey_id> *>(data);
				if (std::strcmp(obs_hotkey_get_name(hotkey), wanted->first) == 0)
					wanted->second = id;
				// True keeps the enumeration going, so it runs through all hotkeys even after a
				// match.
				return true;
			},
			&search);
		return search.second;
	}

	static obs_key_combination_t combinationOf(const Binding &binding)
	{
		return {binding.modifiers, obs_key_from_name(binding.key)};
	}

	// What libobs holds as the module's hotkeys' bindings, in hotkeys.json's form.
	static QJsonObject heldBindings()
	{
		QJsonObject held;
		for (const Binding &binding : bindings) {
			// The array and each item taken from it carry a reference of their own, so both are
			// released here once their JSON has been copied into Qt objects.
			obs_data_array_t *saved = obs_hotkey_save(hotkeyNamed(binding.hotkey));
			QJsonArray items;
			for (size_t i = 0; i < obs_data_array_count(saved); i++) {
				obs_data_t *item = obs_data_array_item(saved, i);
				items.append(QJsonDocument::fromJson(obs_data_get_json(item)).object());
				obs_data_release(item);
			}
			obs_data_array_release(saved);
			// Inserted even when empty: a hotkey without a binding shows as an empty array, not as
			// a missing key.
			held.insert(QString::fromUtf8(binding.hotkey), items);
		}
		return held;
	}

	static QByteArray readAll(const QString &path)
	{
		QFile file(path);
		// A file that cannot be opened reads the same as an empty one, so a test that needs the
		// file checks for emptiness first.
		return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
	}

	void loadModule()
	{
		startLibobs({});
		obs_module_t *module = openModule();
		ASSERT_NE(module, nullptr);
		ASSERT_TRUE(initModule(module));
		finishLoading();
	}

	// The binding's keys pressed and let go, handed to libobs as key events; the press reaches the module on the
	// front end's event loop, where OBS routes hotkeys.
	static void press(const Binding &binding)
	{
		// Press and release go in as a pair before the event loop runs; without the release libobs
		// would still hold the key as down.
		obs_hotkey_inject_event(combinationOf(binding), true);
		obs_hotkey_inject_event(combinationOf(binding), false);
		processEventsFor(100);
	}

	std::vector<OwnedHandle> watched;
};

TEST_F(DllHostHotkeys, BothAreRegisteredAsFrontEndHotkeysWithTheirDescriptions)
{
	loadModule();
	using Registered = std::tuple<std::string, std::string, obs_hotkey_registerer_t>;
	std::vector<Registered> registered;
	obs_enum_hotkeys(
		[](void *data, obs_hotkey_id, obs_hotkey_t *hotkey) {
			const std::string name = obs_hotkey_get_name(hotkey);
			// Matches only at position 0, which leaves out hotkeys that others have registered in
			// libobs.
			if (name.rfind("quickmuster", 0) == 0)
				static_cast<std::vector<Registered> *>(data)->emplace_back(
					name, obs_hotkey_get_description(hotkey),
					obs_hotkey_get_registerer_type(hotkey));
			return true;
		},
		&registered);
	// Tuples compare by name first, so "quickmuster.launch" comes before "quickmuster.quit"
	// whatever order libobs lists them in.
	std::sort(registered.begin(), registered.end());
	EXPECT_EQ(registered, (std::vector<Registered>{{"quickmuster.launch", "Quickmuster: Launch current loadout",
							OBS_HOTKEY_REGISTERER_FRONTEND},
						       {"quickmuster.quit", "Quickmuster: Quit launched programs",
							OBS_HOTKEY_REGISTERER_FRONTEND}}));
}

TEST_F(DllHostHotkeys, BindingsSetThroughLibobsAreSavedIntoHotkeysJsonAtExitAndConfigJsonIsLeftAlone)
{
	writeConfig(storedConfig);
	loadModule();
	for (const Binding &binding : bindings) {
		obs_key_combination_t combination = combinationOf(binding);
		obs_hotkey_load_bindings(hotkeyNamed(binding.hotkey), &combination, 1);
	}
	shutdownLibobs();

	const QByteArray saved = readAll(bindingsFile());
	ASSERT_FALSE(saved.isEmpty()) << bindingsFile().toStdString();
	// Compared as parsed objects, so spacing and key order do not count here; config.json below is
	// compared byte for byte, because there even a mere reformatting is a failure.
	EXPECT_EQ(QJsonDocument::fromJson(saved).object(), QJsonDocument::fromJson(boundFile).object())
		<< saved.toStdString();
	EXPECT_EQ(readAll(configFile()).toStdString(), storedConfig.toStdString());
}

TEST_F(DllHostHotkeys, WithoutABindingExitWritesNoHotkeysJsonAndLeavesConfigJsonAlone)
{
	writeConfig(storedConfig);
	loadModule();
	EXPECT_EQ(heldBindings(), QJsonObject({{QStringLiteral("quickmuster.launch"), QJsonArray()},
					       {QStringLiteral("quickmuster.quit"), QJsonArray()}}));
	shutdownLibobs();

	// With QDir::Hidden a hidden file left in the folder would show up in the list too.
	EXPECT_EQ(QDir(moduleConfigFolder()).entryList(QDir::Files | QDir::Hidden),
		  QStringList{QStringLiteral("config.json")});
	EXPECT_EQ(readAll(configFile()).toStdString(), storedConfig.toStdString());
}

// The current loadout holds a helper tree three processes deep; autoclose is off, so only the quit key ends it.
TEST_F(DllHostHotkeys, SavedBindingsAreLoadedAtStartAndTheirKeysLaunchAndQuitTheCurrentLoadout)
{
	ScratchFolder scratch;
	const std::string folder = scratch.folder("Hotkey tools");
	scratch.install(helperProgram("tree"), folder, "tree.exe");
	writeConfig(QStringLiteral(R"({"autoclose": false, "currentLoadout": "Stream", "enabled": false, "loadouts": [
    {"name": "Stream", "programs": [{"executable": "tree.exe", "path": "%1"}]}
]})")
			    .arg(QString::fromStdString(folder))
			    .toUtf8());
	// Opening for writing creates the file but not its folder, so the folder has to exist by now.
	QFile file(bindingsFile());
	ASSERT_TRUE(file.open(QIODevice::WriteOnly));
	ASSERT_EQ(file.write(boundFile), boundFile.size());
	// Closed before the module loads, so that the buffered text is on disk when it is read.
	file.close();

	loadModule();
	EXPECT_EQ(heldBindings(), QJsonDocument::fromJson(boundFile).object());
	EXPECT_FALSE(fileExists(folder + "/tree.exe.depth-0")) << "nothing is launched before the key";

	press(bindings[0]);
	for (int depth = 0; depth < 3; depth++) {
		const DWORD id = waitUntilUp(folder + "/tree.exe.depth-" + std::to_string(depth), deadlineMs);
		ASSERT_NE(id, 0u) << "depth " << depth;
		// The handle is taken while the process runs; it keeps referring to that process after the
		// end, when the bare id could already belong to another.
		watched.push_back(watch(id));
		ASSERT_TRUE(watched.back());
	}

	press(bindings[1]);
	for (const OwnedHandle &process : watched) {
		bool ended = false;
		// Up to 200 rounds of 50 ms for each process. Waiting by processEventsFor rather than a
		// plain sleep keeps the event loop turning, which the quit key needs to reach the module.
		for (int waited = 0; waited < deadlineMs && !ended; waited += 50) {
			processEventsFor(50);
			ended = !stillRunning(process.get());
		}
		EXPECT_TRUE(ended) << GetProcessId(process.get());
	}
}
