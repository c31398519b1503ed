// Starts the sleeper.exe beside it and ends at once, leaving a child that names an ended parent.
#include "create-process.hpp"

int main()
{
	wchar_t module[MAX_PATH];
	if (!GetModuleFileNameW(nullptr, module, MAX_PATH))
		return 3;
	std::wstring path = module;
	path.erase(path.find_last_of(L"\\/") + 1);
	HANDLE child = startProgram(path + L"sleeper.exe");
	if (!child)
		return 4;
	CloseHandle(child);
	return 0;
}
