// Started without arguments it starts itself with "1", which starts itself with "2"; each then writes its id to
// "<its own path>.depth-N" and sleeps a while.
#include "create-process.hpp"
#include "report-file.hpp"

#include <cstdlib>

int main(int argc, char **argv)
{
	const int depth = argc > 1 ? std::atoi(argv[1]) : 0;
	wchar_t module[MAX_PATH];
	if (!GetModuleFileNameW(nullptr, module, MAX_PATH))
		return 3;
	if (depth < 2) {
		HANDLE child = startProgram(module, std::to_wstring(depth + 1));
		if (!child)
			return 4;
		CloseHandle(child);
	}
	const std::wstring report = std::wstring(module) + L".depth-" + std::to_wstring(depth);
	if (!writeReport(report, "id=" + std::to_string(GetCurrentProcessId()) + "\n"))
		return 5;
	Sleep(30000);
	return 0;
}
