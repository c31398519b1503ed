// Becomes a tree of BENCH_TREE_PROCESSES processes, itself included: it starts the others as sleeping children of
// its own, then sleeps until it is terminated.
#include "create-process.hpp"

#include <cstdlib>

int main()
{
	wchar_t size[16] = L"";
	GetEnvironmentVariableW(L"BENCH_TREE_PROCESSES", size, 16);
	const int processes = std::wcstol(size, nullptr, 10);
	wchar_t module[MAX_PATH];
	if (processes > 1 && GetModuleFileNameW(nullptr, module, MAX_PATH)) {
		// The children inherit the environment: told they are trees of one, they only sleep.
		SetEnvironmentVariableW(L"BENCH_TREE_PROCESSES", L"1");
		for (int i = 1; i < processes; i++) {
			HANDLE child = startProgram(module);
			if (!child)
				return 4;
			CloseHandle(child);
		}
	}
	Sleep(INFINITE);
	return 0;
}
