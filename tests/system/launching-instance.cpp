// One OBS instance as launched.json sees it, in a process of its own: takes back from the file, launches one loadout
// of the given programs, says "launched" on its output and runs its event loop until it is killed (or its alarm ends
// it). Usage: launching-instance LAUNCHED_JSON LOADOUT [--one-by-one] PROGRAM...
// With --one-by-one each entry is started on its own, as delayed entries start, and each start rewrites the file.
#include "config/config.hpp"
#include "config/launched-store.hpp"
#include "launch/launch.hpp"

#include <QCoreApplication>
#include <QString>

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
	const bool oneByOne = argc > 3 && std::string(argv[3]) == "--one-by-one";
	for (int i = oneByOne ? 4 : 3; i < argc; i++) {
		const std::string program = argv[i];
		const std::size_t slash = program.rfind('/');
		loadout.programs.push_back({program.substr(0, slash), program.substr(slash + 1)});
	}
	Config::instance().loadouts = {loadout};
	keepLaunchedProgramsIn(launchedFileStore(QString::fromLocal8Bit(argv[1])));
	if (oneByOne) {
		for (std::size_t entry = 0; entry < loadout.programs.size(); entry++)
			launchEntryAtSummarized(0, entry);
	} else {
		launchLoadout(argv[2]);
	}
	std::puts("launched");
	std::fflush(stdout);
	return app.exec();
}
