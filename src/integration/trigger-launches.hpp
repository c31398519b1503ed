#pragma once

#include "output-triggers.hpp"

// Launches and ends loadouts as OBS's outputs start and stop, after the event: an output's start never waits for a
// launch.
void outputStarted(Output output);
void outputStopped(Output output);
