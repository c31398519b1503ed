// The words the Windows backend gives for a start's common failures are among the reasons' patterns, so the windows
// show them in the locale's words as they show the same words from the other systems.
#include "launch/failure-reasons.hpp"

#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

TEST(FailureWords, EachWordOfTheBackendIsAPatternOfItsOwn)
{
	const struct {
		int error;
		const char *key;
	} cases[] = {
		{ERROR_FILE_NOT_FOUND, "Reason.FileNotFound"},
		{ERROR_ACCESS_DENIED, "Reason.PermissionDenied"},
		{SE_ERR_NOASSOC, "Reason.NoApplication"},
		{ERROR_BAD_EXE_FORMAT, "Reason.Error"},
	};
	for (const auto &test : cases) {
		const std::string reason = startFailureReason(test.error);
		SCOPED_TRACE(reason);
		std::string key;
		std::vector<std::string> values;
		for (const KeyedText &pattern : failureReasonTexts()) {
			if (matches(reason, pattern.english, values)) {
				key = pattern.key;
				break;
			}
		}
		EXPECT_EQ(key, test.key);
	}
}
