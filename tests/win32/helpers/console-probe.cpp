// Writes a line to its standard output and one to its standard error, then reports to "<its own path>.console"
// whether it has a console window and whether the handle value its one argument names (decimal) is an event it may
// set, as it would be had it inherited its parent's handle.
#include "report-file.hpp"

#include <shellapi.h>

#include <cstdint>
#include <cstring>
#include <cwchar>

static void say(DWORD stream, const char *line)
{
	DWORD written = 0;
	WriteFile(GetStdHandle(stream), line, static_cast<DWORD>(std::strlen(line)), &written, nullptr);
}

int main()
{
	int count = 0;
	wchar_t **arguments = CommandLineToArgvW(GetCommandLineW(), &count);
	wchar_t module[MAX_PATH];
	if (!arguments || count != 2 || !GetModuleFileNameW(nullptr, module, MAX_PATH))
		return 3;
	const auto value = static_cast<std::uintptr_t>(std::wcstoull(arguments[1], nullptr, 10));
	LocalFree(arguments);

	say(STD_OUTPUT_HANDLE, "to standard output\n");
	say(STD_ERROR_HANDLE, "to standard error\n");
	const bool console = GetConsoleWindow() != nullptr;
	const bool inherited = SetEvent(reinterpret_cast<HANDLE>(value));
	const std::string text = "console=" + std::to_string(console) + "\ninherited=" + std::to_string(inherited) +
				 "\nid=" + std::to_string(GetCurrentProcessId()) + "\n";
	return writeReport(std::wstring(module) + L".console", text) ? 0 : 4;
}
