/*
 * Matches the platform's English filter text against one pattern and returns it in the locale's
 * words.
 */
#include "program-file-filter.hpp"
#include "locale-texts.hpp"

#include "launch/launch.hpp"

QString programFileFilterText()
{
	static const std::vector<KeyedText> filter = {localeKey("Program.FileFilter", "All Files (%1)")};
	return localeTextOf(programFileFilter(), filter);
}
