// Writes how its own command line names it (argv[0], as a program that parses the line itself sees it), the whole
// command line and its id to "<its own path>.argv0", then sleeps a while.
#include "report-file.hpp"

#include <shellapi.h>

int main()
{
	wchar_t module[MAX_PATH];
	int count = 0;
	wchar_t **arguments = CommandLineToArgvW(GetCommandLineW(), &count);
	if (!GetModuleFileNameW(nullptr, module, MAX_PATH) || !arguments || count < 1)
		return 3;
	const std::wstring named = arguments[0];
	LocalFree(arguments);

	const std::string text = "argv0=" + toUtf8(named) + "\nline=" + toUtf8(GetCommandLineW()) +
				 "\nid=" + std::to_string(GetCurrentProcessId()) + "\n";
	if (!writeReport(std::wstring(module) + L".argv0", text))
		return 4;
	Sleep(30000);
	return 0;
}
