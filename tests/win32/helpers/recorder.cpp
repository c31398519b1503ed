// The program a test file type opens with: writes the path it was given and its working folder to "<path>.opened".
#include "report-file.hpp"

#include <shellapi.h>

int main()
{
	int count = 0;
	wchar_t **arguments = CommandLineToArgvW(GetCommandLineW(), &count);
	wchar_t folder[MAX_PATH];
	if (!arguments || count != 2 || !GetCurrentDirectoryW(MAX_PATH, folder))
		return 3;
	const std::wstring document = arguments[1];
	LocalFree(arguments);

	const std::string text = "document=" + toUtf8(document) + "\nfolder=" + toUtf8(folder) + "\n";
	return writeReport(document + L".opened", text) ? 0 : 4;
}
