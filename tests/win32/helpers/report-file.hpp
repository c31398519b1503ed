#pragma once

// What the helper programs tell the tests goes into small UTF-8 files beside them.
#include <windows.h>

#include <string>

inline std::string toUtf8(const std::wstring &text)
{
	const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
	std::string utf8(static_cast<size_t>(size), '\0');
	WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, utf8.data(), size, nullptr, nullptr);
	utf8.pop_back();
	return utf8;
}

// Written beside and then renamed, so that a reader never sees half of it.
inline bool writeReport(const std::wstring &target, const std::string &text)
{
	const std::wstring partial = target + L".partial";
	HANDLE file =
		CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
	if (file == INVALID_HANDLE_VALUE)
		return false;
	DWORD written = 0;
	const BOOL wrote = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
	CloseHandle(file);
	return wrote && written == text.size() &&
	       MoveFileExW(partial.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING);
}
