#include "launch/platform/platform.hpp"
#include "launch/program-arguments.hpp"

#include <algorithm>

#include <windows.h>
#include <shellapi.h>
#include <winternl.h>
#include <tlhelp32.h>

#include <algorithm>

static std::wstring toWide(const std::string &text)
{
	if (text.empty())
		return {};
	const int size = static_cast<int>(text.size());
	std::wstring wide(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0)), L'\0');
	MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), static_cast<int>(wide.size()));
	return wide;
}

// The system takes "/" in paths, but a program that parses its own command line may not: cmd.exe named
// "C:\Windows\System32/cmd.exe" finds its "/c" switch in its own name.
static std::wstring toNativePath(const std::string &path)
{
	std::wstring wide = toWide(path);
	std::replace(wide.begin(), wide.end(), L'/', L'\\');
	return wide;
}

static std::string toUtf8(const wchar_t *text)
{
	const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
	if (size <= 1)
		return {};
	std::string utf8(static_cast<size_t>(size), '\0');
	WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
	utf8.pop_back();
	return utf8;
}

// Calls visit with every entry of a fresh process snapshot until it returns false; false when no snapshot was had.
template <typename Visit>
static bool forEachProcess(Visit visit)
{
	HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
	if (snapshot == INVALID_HANDLE_VALUE)
		return false;
	PROCESSENTRY32W entry = {};
	entry.dwSize = sizeof(entry);
	BOOL read = Process32FirstW(snapshot, &entry);
	while (read && visit(entry))
		read = Process32NextW(snapshot, &entry);
	CloseHandle(snapshot);
	return true;
}

// The words of a command line as CommandLineToArgvW splits it, which is how C and C++ programs get their argv.
static std::vector<std::string> splitCommandLine(const std::wstring &commandLine)
{
	std::vector<std::string> words;
	int count = 0;
	LPWSTR *split = CommandLineToArgvW(commandLine.c_str(), &count);
	if (!split)
		return words;
	for (int index = 0; index < count; index++)
		words.push_back(toUtf8(split[index]));
	LocalFree(split);
	return words;
}

namespace platform {

bool isValidHandle(ProcessHandle handle)
{
	return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

bool listProcesses(std::vector<ProcessRecord> &records)
{
	records.clear();
	return forEachProcess([&records](const PROCESSENTRY32W &entry) {
		records.push_back({entry.th32ProcessID, entry.th32ParentProcessID, 0, 0});
		return true;
	});
}

bool listEveryUsersProcesses(std::vector<ProcessRecord> &records)
{
	return listProcesses(records);
}

bool anyProcessNamed(const std::function<bool(ProcessId id, std::string_view name)> &matches)
{
	bool found = false;
	forEachProcess([&](const PROCESSENTRY32W &entry) {
		found = matches(entry.th32ProcessID, toUtf8(entry.szExeFile));
		return !found;
	});
	return found;
}

using QueryInformation = LONG(WINAPI *)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);

// ProcessCommandLineInformation (60) answers with a UNICODE_STRING followed by its text (Windows 8.1 on).
static bool askCommandLine(QueryInformation query, DWORD id, std::wstring &commandLine)
{
	const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
	if (!process)
		return false;
	constexpr auto commandLineInformation = static_cast<PROCESSINFOCLASS>(60);
	ULONG size = 0;
	query(process, commandLineInformation, nullptr, 0, &size);
	std::vector<unsigned char> buffer(std::max<ULONG>(size, sizeof(UNICODE_STRING)));
	const LONG status =
		query(process, commandLineInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &size);
	CloseHandle(process);
	if (status < 0)
		return false;
	const auto *text = reinterpret_cast<const UNICODE_STRING *>(buffer.data());
	if (text->Buffer)
		commandLine.assign(text->Buffer, text->Length / sizeof(wchar_t));
	return text->Buffer != nullptr;
}

// Wine 8 refuses that class (STATUS_INVALID_INFO_CLASS): there the command line is read where the process keeps it,
// its parameters block, found through its PEB.
static bool readCommandLine(QueryInformation query, DWORD id, std::wstring &commandLine)
{
	const HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, id);
	if (!process)
		return false;
	PROCESS_BASIC_INFORMATION basic = {};
	PEB peb = {};
	RTL_USER_PROCESS_PARAMETERS parameters = {};
	ULONG size = 0;
	bool read = query(process, ProcessBasicInformation, &basic, sizeof(basic), &size) >= 0 &&
		    ReadProcessMemory(process, basic.PebBaseAddress, &peb, sizeof(peb), nullptr) &&
		    ReadProcessMemory(process, peb.ProcessParameters, &parameters, sizeof(parameters), nullptr);
	if (read) {
		commandLine.resize(parameters.CommandLine.Length / sizeof(wchar_t));
		read = ReadProcessMemory(process, parameters.CommandLine.Buffer, commandLine.data(),
					 commandLine.size() * sizeof(wchar_t), nullptr);
	}
	CloseHandle(process);
	return read;
}

// ntdll is always loaded, and asking it by name keeps the import list as it is.
bool commandLineOf(ProcessId id, std::vector<std::string> &words)
{
	static const auto query = reinterpret_cast<QueryInformation>(
		reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
	std::wstring commandLine;
	if (!query || (!askCommandLine(query, id, commandLine) && !readCommandLine(query, id, commandLine)))
		return false;
	words = splitCommandLine(commandLine);
	return !words.empty();
}

std::vector<std::string> argumentWords(const std::string &arguments)
{
	std::vector<std::string> words = splitCommandLine(windowsCommandLine(L"program", toWide(arguments)));
	if (!words.empty())
		words.erase(words.begin());
	return words;
}

bool startsAsProcess(const std::string &, const std::string &executable)
{
	const size_t dot = executable.find_last_of('.');
	return dot == std::string::npos || executable.compare(dot, std::string::npos, ".exe") == 0;
}

const char *programFileFilter()
{
	return "All Files (*.*)";
}

std::string hostPathOf(const std::string &chosen)
{
	return chosen;
}

bool hostHasFile(const std::string &)
{
	return false;
}

bool canStartMinimized()
{
	return true;
}

// The subsystem a program's PE header names (SHGFI_EXETYPE gives a GUI program's subsystem version in its high word,
// none for a console program); a file it cannot read is taken for a console program.
static bool isGuiProgram(const std::wstring &path)
{
	return HIWORD(SHGetFileInfoW(path.c_str(), 0, nullptr, 0, SHGFI_EXETYPE)) != 0;
}

static StartResult started(const PROCESS_INFORMATION &created)
{
	CloseHandle(created.hThread);
	return {created.hProcess, 0};
}

// A console program started hidden writes to its entry's log through the one handle it inherits: the attribute list
// names it, so none of the host's other inheritable handles reach the program.
static StartResult startWritingTo(const std::string &outputLog, std::wstring &commandLine,
				  const std::wstring &directory)
{
	// Appending only, as O_APPEND does: the program's writes go to the end whatever else writes the file.
	SECURITY_ATTRIBUTES inherited = {sizeof(inherited), nullptr, TRUE};
	HANDLE log = CreateFileW(toNativePath(outputLog).c_str(), FILE_APPEND_DATA,
				 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherited, OPEN_ALWAYS,
				 FILE_ATTRIBUTE_NORMAL, nullptr);
	if (log == INVALID_HANDLE_VALUE)
		return {nullptr, static_cast<int>(GetLastError())};
	SIZE_T size = 0;
	InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
	std::vector<unsigned char> attributes(size);
	STARTUPINFOEXW startup = {};
	startup.StartupInfo.cb = sizeof(startup);
	startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
	startup.StartupInfo.hStdOutput = log;
	startup.StartupInfo.hStdError = log;
	startup.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
	PROCESS_INFORMATION created = {};
	int error = 0;
	if (!InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &size)) {
		error = static_cast<int>(GetLastError());
	} else {
		if (!UpdateProcThreadAttribute(startup.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &log,
					       sizeof(log), nullptr, nullptr) ||
		    !CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
				    CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, directory.c_str(),
				    &startup.StartupInfo, &created))
			error = static_cast<int>(GetLastError());
		DeleteProcThreadAttributeList(startup.lpAttributeList);
	}
	CloseHandle(log);
	return error ? StartResult{nullptr, error} : started(created);
}

StartResult startProcess(const std::string &fullPath, const std::string &folder, bool minimized, bool hidden,
			 const std::string &arguments, const std::string &outputLog)
{
	// CreateProcessW may write into the command line, so it gets a buffer of its own.
	const std::wstring file = toNativePath(fullPath);
	std::wstring commandLine = windowsCommandLine(file, toWide(arguments));
	const std::wstring directory = toNativePath(folder);
	const bool console = hidden && !isGuiProgram(file);
	if (console && !outputLog.empty())
		return startWritingTo(outputLog, commandLine, directory);
	STARTUPINFOW startup = {};
	startup.cb = sizeof(startup);
	if (hidden || minimized) {
		startup.dwFlags = STARTF_USESHOWWINDOW;
		startup.wShowWindow = hidden ? SW_HIDE : SW_SHOWMINIMIZED;
	}
	PROCESS_INFORMATION created = {};
	if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, console ? CREATE_NO_WINDOW : 0,
			    nullptr, directory.c_str(), &startup, &created))
		return {nullptr, static_cast<int>(GetLastError())};
	return started(created);
}

// The wide-character form: the 8-bit one would read the UTF-8 path in the ANSI code page and miss non-ASCII names.
OpenResult openDocument(const std::string &fullPath, const std::string &folder)
{
	const HINSTANCE result = ShellExecuteW(nullptr, L"open", toNativePath(fullPath).c_str(), nullptr,
					       toNativePath(folder).c_str(), SW_SHOWNORMAL);
	const int code = static_cast<int>(reinterpret_cast<INT_PTR>(result));
	return {code > 32, code};
}

ProcessId processId(ProcessHandle handle)
{
	return GetProcessId(handle);
}

bool idStillReserved(ProcessHandle)
{
	return true;
}

// Windows keeps no sessions.
std::vector<ProcessRecord> sessionWhenFreed(ProcessHandle)
{
	return {};
}

std::uint64_t startTime(ProcessHandle handle)
{
	FILETIME created, exited, kernel, user;
	if (!GetProcessTimes(handle, &created, &exited, &kernel, &user))
		return 0;
	return (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

std::string executablePath(ProcessHandle handle)
{
	if (WaitForSingleObject(handle, 0) == WAIT_OBJECT_0)
		return {};
	std::wstring path(32768, L'\0');
	DWORD size = static_cast<DWORD>(path.size());
	if (!QueryFullProcessImageNameW(handle, 0, path.data(), &size))
		return {};
	path.resize(size);
	return toUtf8(path.c_str());
}

// The system's check stands for it: OpenProcess grants the rights to end another user's process only to an
// administrator.
bool ownedByThisUser(ProcessHandle)
{
	return true;
}

// The wait right lets the handle tell the process's end.
ProcessHandle openProcess(ProcessId id)
{
	return OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION | SYNCHRONIZE, FALSE, id);
}

// A process has ended once its handle is signalled. The exit code cannot tell it: STILL_ACTIVE (259) is also a code a
// program may exit with. A handle that cannot be waited on is taken for a running process.
std::optional<ExitStatus> exitStatus(ProcessHandle handle)
{
	if (WaitForSingleObject(handle, 0) != WAIT_OBJECT_0)
		return std::nullopt;
	DWORD code = 0;
	if (!GetExitCodeProcess(handle, &code))
		return unknownExit;
	return static_cast<ExitStatus>(code);
}

Termination terminate(ProcessHandle handle, Request)
{
	return TerminateProcess(handle, 0) ? Termination::ended : Termination::failed;
}

void awaitEnd(const std::vector<ProcessHandle> &handles, std::chrono::milliseconds timeout)
{
	const DWORD count = static_cast<DWORD>(std::min<size_t>(handles.size(), MAXIMUM_WAIT_OBJECTS));
	WaitForMultipleObjects(count, handles.data(), FALSE, static_cast<DWORD>(timeout.count()));
}

ProcessId ownProcessId()
{
	return GetCurrentProcessId();
}

// Start times are absolute on Windows.
std::string bootId()
{
	return {};
}

void lookAtStates(const std::function<void()> &look)
{
	look();
}

bool askAhead(const std::vector<std::string> &, std::function<void()>)
{
	return false;
}

ProcessId sessionId(ProcessHandle)
{
	return 0;
}

bool fileExists(const std::string &fullPath)
{
	return GetFileAttributesW(toNativePath(fullPath).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// CreateProcessW's and the shell's numbers agree on these.
const char *errorReason(int error)
{
	switch (error) {
	case ERROR_FILE_NOT_FOUND:
		return "file not found";
	case ERROR_ACCESS_DENIED:
		return "permission denied";
	case SE_ERR_NOASSOC:
		return "no application opens this file";
	default:
		return nullptr;
	}
}

int lastError()
{
	return static_cast<int>(GetLastError());
}

} // namespace platform
