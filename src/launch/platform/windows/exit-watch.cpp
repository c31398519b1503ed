// Exit watches on Windows: the system's wait threads see a process handle signalled and post to a message-only window
// of the UI thread, whose procedure runs the watch there, on the message loop that Qt's event loop runs too.
#include "launch/platform/platform.hpp"

#include <windows.h>

#include <map>

namespace {

constexpr UINT exitMessage = WM_APP + 1;

// A watch waits on the caller's own handle, so that a running program costs one handle; a caller that closes it
// first hands it over to the watch, which closes it once the process has ended.
struct Watch {
	HANDLE process = nullptr;
	HANDLE wait = nullptr;
	bool handedOver = false;
	std::function<void(platform::ExitStatus status)> onExit;
};

// By the id the wait thread posts; entries are added and removed on the UI thread only.
std::map<UINT_PTR, Watch> watches;
UINT_PTR lastWatch = 0;
HWND window = nullptr;

LRESULT CALLBACK windowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
	if (message != exitMessage)
		return DefWindowProcW(hwnd, message, wParam, lParam);
	const auto found = watches.find(static_cast<UINT_PTR>(wParam));
	if (found == watches.end())
		return 0;
	Watch watch = std::move(found->second);
	watches.erase(found);
	UnregisterWait(watch.wait);
	DWORD code = 0;
	GetExitCodeProcess(watch.process, &code);
	if (watch.handedOver)
		CloseHandle(watch.process);
	watch.onExit(static_cast<platform::ExitStatus>(code));
	return 0;
}

void CALLBACK onSignalled(PVOID context, BOOLEAN)
{
	PostMessageW(window, exitMessage, reinterpret_cast<WPARAM>(context), 0);
}

HINSTANCE thisModule()
{
	HMODULE module = nullptr;
	GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
			   reinterpret_cast<LPCWSTR>(&windowProcedure), &module);
	return module;
}

const wchar_t *windowClass = L"QuickmusterExitWatch";

bool haveWindow()
{
	if (window)
		return true;
	WNDCLASSW description = {};
	description.lpfnWndProc = windowProcedure;
	description.hInstance = thisModule();
	description.lpszClassName = windowClass;
	RegisterClassW(&description);
	window = CreateWindowExW(0, windowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, thisModule(), nullptr);
	return window != nullptr;
}

} // namespace

namespace platform {

// A handle that cannot be waited on is not watched: its state is still seen when asked.
void watchExit(ProcessHandle handle, std::function<void(ExitStatus status)> onExit)
{
	if (!haveWindow())
		return;
	Watch watch;
	watch.process = handle;
	const UINT_PTR id = ++lastWatch;
	if (!RegisterWaitForSingleObject(&watch.wait, watch.process, onSignalled, reinterpret_cast<PVOID>(id), INFINITE,
					 WT_EXECUTEONLYONCE))
		return;
	watch.onExit = std::move(onExit);
	watches[id] = std::move(watch);
}

void closeHandle(ProcessHandle handle)
{
	for (auto &entry : watches) {
		if (entry.second.process == handle && !entry.second.handedOver) {
			entry.second.handedOver = true;
			return;
		}
	}
	CloseHandle(handle);
}

// Waits for wait threads still posting, so that none posts to a window that is gone.
void shutdown()
{
	for (auto &entry : watches) {
		UnregisterWaitEx(entry.second.wait, INVALID_HANDLE_VALUE);
		if (entry.second.handedOver)
			CloseHandle(entry.second.process);
	}
	watches.clear();
	if (window) {
		DestroyWindow(window);
		window = nullptr;
		UnregisterClassW(windowClass, thisModule());
	}
}

} // namespace platform
