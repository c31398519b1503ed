#pragma once

// The reasons a failed entry shows, in English words; numbers without words of their own read "error N". The log
// and remote clients take them as they are; the windows show them in the locale's words (failureReasonTexts).
#include "locale/keyed-text.hpp"

#include <cstdint>
#include <string>
#include <vector>

// For an error number of a start or of the shell's open action.
std::string startFailureReason(int error);
// For the exit status of the desktop's opener, which has numbers of its own.
std::string openerFailureReason(int status);
// For a program that exited with that status within moments of its start; codes from 0x80000000 up (Windows's
// NTSTATUS values, such as 0xC0000135 for a missing DLL) in hexadecimal; the program's last line of output, when it
// wrote one, follows after a colon.
std::string exitedAtOnceReason(std::int64_t status, const std::string &lastLine = {});
// For an entry that ended that many times within that many minutes and is not restarted again.
std::string endedTooOftenReason(int ends, int minutes);
// For a program that ended before its ready check passed; the code unknownExit where the system does not tell it.
std::string endedBeforeReadyReason(std::int64_t status, const std::string &lastLine = {});
// Not failures: what a starting entry waits for, why a running one's check did not pass, and what a held entry
// waits for.
std::string waitingForPortReason(int port);
std::string waitingSecondsReason(int seconds);
std::string notReadyReason(int timeoutSeconds);
std::string untilReadyReason(const std::string &name);
// For an entry of a launch inside the Flatpak sandbox while the host is asked what the launch needs to know.
std::string askingHostReason();
// Not a failure: why a running row's program is not its own loadout's (the same command, started for that one).
std::string startedForReason(const std::string &loadout);

// The patterns every reason above is made of, the words the platform layer gives for common causes
// (platform::errorReason) among them; one that another one's text could also match comes first.
const std::vector<KeyedText> &failureReasonTexts();
