#pragma once

#include "output-triggers.hpp"

// Launches and ends loadouts as OBS's outputs start and stop, after the event: an output's start never waits for a
// launch.
void outputStarted(Output output);
void outputStopping(Output output);
void outputStopped(Output output);
// At OBS's exit, before its event loop stops running the plug-in's work: the ends that are due, those of outputs
// stopped and of outputs still stopping, whose stop OBS will no longer report, run now.
void endDueTriggeredPrograms();
