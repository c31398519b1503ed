#pragma once

// Everything the rest of the plug-in uses of launching and closing, the one header it includes of launch/; the
// registry's inner parts and the platform layer stay inside.
#include "failure-reasons.hpp"
#include "launched-state.hpp"
#include "launcher.hpp"
#include "output-log.hpp"
#include "process-closer.hpp"
#include "process-names.hpp"
#include "program-state.hpp"
#include "registry-lifetime.hpp"
#include "restart-series.hpp"
#include "state-events.hpp"
