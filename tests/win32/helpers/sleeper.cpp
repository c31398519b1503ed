// Writes where it runs to "<its own path>.where" (folder, file, id, requested window state), then sleeps a while.
#include "report-file.hpp"

int main()
{
	wchar_t module[MAX_PATH];
	wchar_t folder[MAX_PATH];
	if (!GetModuleFileNameW(nullptr, module, MAX_PATH) || !GetCurrentDirectoryW(MAX_PATH, folder))
		return 3;
	STARTUPINFOW startup = {};
	startup.cb = sizeof(startup);
	GetStartupInfoW(&startup);
	const int show = startup.dwFlags & STARTF_USESHOWWINDOW ? startup.wShowWindow : -1;

	const std::string text = "folder=" + toUtf8(folder) + "\nfile=" + toUtf8(module) +
				 "\nid=" + std::to_string(GetCurrentProcessId()) + "\nshow=" + std::to_string(show) +
				 "\n";
	if (!writeReport(std::wstring(module) + L".where", text))
		return 4;
	Sleep(30000);
	return 0;
}
