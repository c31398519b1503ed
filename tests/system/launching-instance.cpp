// One OBS instance as launched.json sees it, in a process of its own: takes back from the file, launches one loadout
// of the given programs, says "launched" on its output and runs its event loop until it is killed (or its alarm ends
// it). Usage: launching-instance LAUNCHED_JSON LOADOUT [--one-by-one] [--looking] PROGRAM...
// With --one-by-one each entry is started on its own, as delayed entries start, and each start rewrites the file; with
// --looking the entries' states are looked at ten times a second, as a shown window or dock does.
#include "config/config.hpp"
#include "config/launched-store.hpp"
#include "launch/launch.hpp"
#include "launch/program-state.hpp"

#include <QCoreApplication>
#include <QString>
#include <QTimer>

#include <cstdio>
#include <string>
#include <unistd.h>

int main(int argc, char **argv)
{
	if (argc < 3)
		return 2;
	alarm(120);
	QCoreApplication app(argc, argv);
	Loadout loadout{argv[2], {}};
	bool oneByOne = false;
	bool looking = false;
	int first = 3;
	for (; first < argc && std::string(argv[first]).rfind("--", 0) == 0; first++) {
		oneByOne = oneByOne || std::string(argv[first]) == "--one-by-one";
		looking = looking || std::string(argv[first]) == "--looking";
	}
	for (int i = first; i < argc; i++) {
		const std::string program = argv[i];
		const std::size_t slash = program.rfind('/');
		loadout.programs.push_back({program.substr(0, slash), program.substr(slash + 1)});
	}
	Config::instance().loadouts = {loadout};
	// As the module's load makes it; killed, the instance never destroys it.
	openRegistry();
	keepLaunchedProgramsIn(launchedFileStore(QString::fromLocal8Bit(argv[1])));
	if (oneByOne) {
		for (std::size_t entry = 0; entry < loadout.programs.size(); entry++)
			launchEntryAtSummarized(0, entry);
	} else {
		launchLoadout(argv[2]);
	}
	QTimer look;
	QObject::connect(&look, &QTimer::timeout, [] { entryStatuses(Config::instance().loadouts.front()); });
	if (looking)
		look.start(100);
	std::puts("launched");
	std::fflush(stdout);
	return app.exec();
}
