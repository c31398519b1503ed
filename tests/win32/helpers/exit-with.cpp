// Exits at once with the code its one argument gives (decimal, negative, or hexadecimal after "0x"), as a program that
// cannot start does.
#include <windows.h>

#include <shellapi.h>

#include <cwchar>

int main()
{
	int count = 0;
	wchar_t **arguments = CommandLineToArgvW(GetCommandLineW(), &count);
	if (!arguments || count != 2)
		return 3;
	const UINT code = static_cast<UINT>(std::wcstoll(arguments[1], nullptr, 0));
	LocalFree(arguments);
	ExitProcess(code);
}
