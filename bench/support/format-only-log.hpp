#pragma once

// Hands libobs's blog a handler that formats each line and drops it. OBS's own handler formats every line too, then
// writes it to its log file; the benchmarks keep the formatting and leave out the disk and the terminal.
void useFormatOnlyLog();
