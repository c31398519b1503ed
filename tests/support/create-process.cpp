/*
 * Starts a program from a command line kept in a mutable string, since CreateProcessW may write
 * into it; the caller closes the returned handle.
 */
#include "create-process.hpp"

HANDLE startProgram(const std::wstring &path, const std::wstring &arguments)
{
	std::wstring commandLine = L"\"" + path + L"\"";
	if (!arguments.empty())
		commandLine += L" " + arguments;
	STARTUPINFOW startup = {};
	startup.cb = sizeof(startup);
	PROCESS_INFORMATION created = {};
	if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
			    &created))
		return nullptr;
	CloseHandle(created.hThread);
	return created.hProcess;
}
