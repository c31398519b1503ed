/*
 * Builds the English text of each reason by putting numbers, names or output lines into the %1 and
 * %2 places of a pattern. The functions keep no state and return finished strings, so a caller can
 * log or send the result as it is. The same patterns go out through failureReasonTexts, where the
 * windows get the locale's words for a text, so a pattern added here has to be added to that list
 * too.
 */
#include "failure-reasons.hpp"
#include "platform/platform.hpp"

#include <cstdio>

namespace {

constexpr KeyedText fileNotFound = localeKey("Reason.FileNotFound", "file not found");
// Neither this pattern nor the next is filled by a function here: platform::errorReason gives such
// words itself, and the list below carries the patterns for them.
constexpr KeyedText permissionDenied = localeKey("Reason.PermissionDenied", "permission denied");
constexpr KeyedText tooManyFiles = localeKey("Reason.TooManyFiles", "too many open files");
constexpr KeyedText noApplication = localeKey("Reason.NoApplication", "no application opens this file");
constexpr KeyedText errorNumber = localeKey("Reason.Error", "error %1");
constexpr KeyedText exitedWithLine = localeKey("Reason.ExitedAtOnceWithLine", "exited at once with code %1: %2");
constexpr KeyedText exited = localeKey("Reason.ExitedAtOnce", "exited at once with code %1");
constexpr KeyedText endedTooOften =
	localeKey("Reason.EndedTooOften", "ended %1 times in %2 minutes; not restarted again");
constexpr KeyedText startedFor = localeKey("Reason.StartedFor", "started for '%1'");
constexpr KeyedText endedBeforeReadyWithLine =
	localeKey("Reason.EndedBeforeReadyWithLine", "ended before it was ready with code %1: %2");
constexpr KeyedText endedBeforeReadyWithCode =
	localeKey("Reason.EndedBeforeReadyWithCode", "ended before it was ready with code %1");
constexpr KeyedText endedBeforeReady = localeKey("Reason.EndedBeforeReady", "ended before it was ready");
constexpr KeyedText waitingForPort = localeKey("Reason.WaitingForPort", "waiting for port %1");
constexpr KeyedText waitingSeconds = localeKey("Reason.WaitingSeconds", "waiting for %1 s");
constexpr KeyedText notReady = localeKey("Reason.NotReady", "not ready after %1 s");
constexpr KeyedText untilReady = localeKey("Reason.UntilReady", "until '%1' is ready");
constexpr KeyedText askingHost = localeKey("Reason.AskingHost", "asking the host");

std::string numbered(int error)
{
	return filled(errorNumber.english, {std::to_string(error)});
}

} // namespace

std::string startFailureReason(int error)
{
	// Null means the platform layer has no words for this number, and the text falls back to the
	// form "error 5".
	const char *words = platform::errorReason(error);
	return words ? words : numbered(error);
}

// xdg-open's statuses: 2 a file that does not exist, 3 no tool or application for it.
std::string openerFailureReason(int status)
{
	if (status == 2)
		return fileNotFound.english;
	if (status == 3)
		return noApplication.english;
	return numbered(status);
}

// Codes from 0x80000000 up in hexadecimal, as Windows writes its NTSTATUS values.
static std::string exitCodeText(std::int64_t status)
{
	// The literal is positive in this 64-bit comparison, so a negative status stays decimal;
	// 3221225781 is past the limit and becomes 0xC0000135.
	if (status < 0x80000000)
		return std::to_string(status);
	// The longest result is "0x", sixteen digits and the closing null, 19 bytes in all.
	char hex[24];
	std::snprintf(hex, sizeof(hex), "0x%08llX", static_cast<unsigned long long>(status));
	return hex;
}

std::string exitedAtOnceReason(std::int64_t status, const std::string &lastLine)
{
	const std::string code = exitCodeText(status);
	// Status 1 with the last line "no display" gives "exited at once with code 1: no display";
	// without a line, the text ends after the code.
	return lastLine.empty() ? filled(exited.english, {code}) : filled(exitedWithLine.english, {code, lastLine});
}

std::string endedTooOftenReason(int ends, int minutes)
{
	return filled(endedTooOften.english, {std::to_string(ends), std::to_string(minutes)});
}

std::string endedBeforeReadyReason(std::int64_t status, const std::string &lastLine)
{
	// Tested before the code is turned into text, so that the marker value is never shown as if it
	// were an exit code; a last line is left out here as well.
	if (status == platform::unknownExit)
		return endedBeforeReady.english;
	const std::string code = exitCodeText(status);
	return lastLine.empty() ? filled(endedBeforeReadyWithCode.english, {code})
				: filled(endedBeforeReadyWithLine.english, {code, lastLine});
}

std::string waitingForPortReason(int port)
{
	return filled(waitingForPort.english, {std::to_string(port)});
}

std::string waitingSecondsReason(int seconds)
{
	return filled(waitingSeconds.english, {std::to_string(seconds)});
}

std::string notReadyReason(int timeoutSeconds)
{
	return filled(notReady.english, {std::to_string(timeoutSeconds)});
}

std::string untilReadyReason(const std::string &name)
{
	return filled(untilReady.english, {name});
}

std::string askingHostReason()
{
	return askingHost.english;
}

std::string startedForReason(const std::string &loadout)
{
	return filled(startedFor.english, {loadout});
}

const std::vector<KeyedText> &failureReasonTexts()
{
	// Order matters: "exited at once with code %1" would also match "exited at once with code 1:
	// no display", taking "1: no display" as its %1, so each pattern with a line stands before its
	// shorter form.
	static const std::vector<KeyedText> texts = {fileNotFound,
						     permissionDenied,
						     tooManyFiles,
						     noApplication,
						     errorNumber,
						     exitedWithLine,
						     exited,
						     endedTooOften,
						     startedFor,
						     endedBeforeReadyWithLine,
						     endedBeforeReadyWithCode,
						     endedBeforeReady,
						     waitingForPort,
						     waitingSeconds,
						     notReady,
						     untilReady,
						     askingHost};
	return texts;
}
