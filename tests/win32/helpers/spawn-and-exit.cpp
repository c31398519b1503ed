// Starts the sleeper.exe beside it and ends at once, leaving a child that names an ended parent.
#include <windows.h>

#include <string>

int main()
{
	wchar_t module[MAX_PATH];
	if (!GetModuleFileNameW(nullptr, module, MAX_PATH))
		return 3;
	std::wstring path = module;
	path.erase(path.find_last_of(L"\\/") + 1);
	std::wstring commandLine = L"\"" + path + L"sleeper.exe\"";
	STARTUPINFOW startup = {};
	startup.cb = sizeof(startup);
	PROCESS_INFORMATION child = {};
	if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
			    &child))
		return 4;
	CloseHandle(child.hThread);
	CloseHandle(child.hProcess);
	return 0;
}
