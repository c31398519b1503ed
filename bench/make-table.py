#!/usr/bin/python3
"""Prints the one table of the speed goals from the benchmark programs' JSON files: each figure, its baseline from
the same run, their ratio, the goal and whether it is met. Exits non-zero when a benchmark failed or is missing."""

import json
import statistics
import sys
from typing import NamedTuple, Optional


class Source(NamedTuple):
    """One number of a benchmark: "time" (the benchmark's own time, in milliseconds), a counter in milliseconds
    ("..._ms"), a memory counter ("peak_mb", "held_mb") or a count ("..._fds", "..._count")."""
    benchmark: str
    value: str


class Row(NamedTuple):
    """A figure of the table. Most baselines are counters of the figure's own benchmark, measured in the same
    iterations. Goal kinds: ratio (measured/baseline at most the limit), faster (ratio below 1), adds (measured -
    baseline below the limit, in the value's unit), core (CPU time per second, shown as a share of a core, which
    measured - baseline stays below the limit in percent), most / least (the measured value itself at most / at least
    the limit, in its unit), info (no goal: a floor or a cost shown for reading the rest; one without a baseline is
    absolute)."""
    figure: str
    size: str
    measured: Source
    baseline: Optional[Source]
    goal: str
    limit: Optional[float] = None


def same_benchmark(figure, size, benchmark, baseline_value, goal, limit=None):
    """A row whose figure is the benchmark's time and whose baseline is one of its counters."""
    return Row(figure, size, Source(benchmark, "time"), Source(benchmark, baseline_value), goal, limit)


ROWS = [
    *[same_benchmark("isProcessRunning", f"P+{extra}", f"running-check/P+{extra}", "baseline_ms", "ratio", 1.5)
      for extra in (0, 200, 1000)],
    *[row for count in (1, 10, 50) for row in (
        same_benchmark("launchLoadout", f"N={count}", f"launch/N={count}", "baseline_ms", "ratio", 1.2),
        Row("  baseline + wait for cmdline", f"N={count}", Source(f"launch/N={count}", "await_ms"),
            Source(f"launch/N={count}", "baseline_ms"), "info"))],
    same_benchmark("launchLoadout vs shell script", "N=10", "launch-vs-script/N=10", "script_ms", "faster"),
    Row("  floor: N x (pass + spawn)", "N=10", Source("launch-vs-script/N=10", "floor_ms"),
        Source("launch-vs-script/N=10", "script_ms"), "info"),
    *[row for size in (1, 10, 50) for row in (
        same_benchmark("closeLaunchedPrograms vs its floor", f"M={size}", f"close/M={size}", "floor_ms", "ratio", 1.1),
        Row("  floor: M stat passes + kill", f"M={size}", Source(f"close/M={size}", "floor_ms"),
            Source(f"close/M={size}", "baseline_ms"), "info"))],
    Row("descriptors held, all running", "N=1000", Source("scale/launch/N=1000", "running_fds"), None, "most", 1000),
    Row("descriptors held, all ended", "N=1000", Source("scale/launch/N=1000", "ended_fds"), None, "most", 0),
    Row("programs recorded in launched.json", "N=1000", Source("scale/launch/N=1000", "recorded_count"), None,
        "least", 1000),
    Row("  launchLoadout, 1024 descriptors", "N=1000", Source("scale/launch/N=1000", "time"), None, "info"),
    same_benchmark("Quit Apps until all ended", "N=500", "scale/quit-apps/N=500", "bare_ms", "most", 3000),
    same_benchmark("exit with Autoclose until all ended", "N=500", "scale/autoclose-exit/N=500", "bare_ms", "most",
                   3000),
    same_benchmark("event loop idle, states tracked vs none", "none running", "state-tracking/N=0", "untracked_ms",
                   "core", 0.1),
    same_benchmark("event loop idle, states tracked vs none", "200 running", "state-tracking/N=200", "untracked_ms",
                   "core", 1),
    same_benchmark("event loop idle, supervised vs not", "50 running", "supervision/N=50", "unsupervised_ms", "core",
                   0.1),
    Row("obs_module_load, disabled", "3 programs", Source("host/disabled", "time"), Source("host/null-module", "time"),
        "adds", 2),
    Row("obs_module_load, config", "100x20", Source("host/100x20", "time"), Source("host/null-module", "time"),
        "info"),
    Row("obs_module_load, large config", "1000x20", Source("host/1000x20", "time"),
        Source("host/null-module", "time"), "adds", 20),
    Row("  floor: read + QJsonDocument", "1000x20", Source("config-floor/1000x20/read-parse", "time"), None, "info"),
    Row("  module file open (dlopen)", "disabled", Source("host/disabled", "open_ms"),
        Source("host/null-module", "open_ms"), "info"),
    same_benchmark("settings window open", "50 programs", "settings-window/50", "baseline_ms", "info"),
    same_benchmark("settings window open", "200 programs", "settings-window/200", "baseline_ms", "adds", 100),
    same_benchmark("settings window open, states vs none", "200 running", "settings-window-states/200",
                   "stateless_ms", "core", 1),
    same_benchmark("StartRecord until started, trigger vs none", "5 programs x 20", "output-start/recording",
                   "without_ms", "ratio", 1.05),
    Row("peak memory of the host", "100x20", Source("host/100x20", "peak_mb"), Source("host/empty-config", "peak_mb"),
        "info"),
    Row("peak memory of the host", "1000x20", Source("host/1000x20", "peak_mb"),
        Source("host/empty-config", "peak_mb"), "adds", 10),
    Row("  floor: held by QJsonDocument", "1000x20", Source("config-floor/1000x20/read-parse", "held_mb"), None,
        "info"),
    *[same_benchmark("isProcessRunning (Wine)", f"P+{extra}", f"wine-running-check/P+{extra}", "baseline_ms",
                     "ratio", 1.5) for extra in (0, 50, 200)],
    Row("handles held, all running (Wine)", "N=100", Source("wine-handles/N=100", "running_handles"), None, "most",
        100),
    Row("handles held, all ended by themselves (Wine)", "N=100", Source("wine-handles/N=100", "ended_handles"), None,
        "info"),
    Row("handles held after Quit Apps (Wine)", "N=100", Source("wine-handles/N=100", "quit_handles"), None, "most", 0),
    *[same_benchmark("closeLaunchedPrograms (Wine)", f"M={size}", f"wine-close/M={size}", "baseline_ms", "ratio",
                     1.5) for size in (1, 10, 50)],
]

TO_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def load(paths):
    entries = {}
    for path in paths:
        try:
            with open(path) as file:
                document = json.load(file)
        except (OSError, ValueError) as error:
            print(f"cannot read {path}: {error}", file=sys.stderr)
            continue
        for entry in document.get("benchmarks", []):
            # Google Benchmark appends its settings ("iterations:1", "repeats:15", "manual_time") to the name.
            parts = entry.get("run_name", entry["name"]).split("/")
            key = "/".join(part for part in parts if ":" not in part and part not in ("manual_time", "real_time"))
            entries.setdefault(key, []).append(entry)
    return entries


def value(entries, source):
    """The median over repetitions of the benchmark's value, with its entries, or an error text."""
    key, what = source.benchmark, source.value
    found = entries.get(key)
    if not found:
        return None, None, f"missing: {key}"
    for entry in found:
        if entry.get("error_occurred"):
            return None, None, "error: " + entry.get("error_message", "")
    medians = [e for e in found if e.get("aggregate_name") == "median"]
    runs = medians or [e for e in found if e.get("run_type", "iteration") == "iteration"]
    numbers = []
    for entry in runs:
        if what == "time":
            numbers.append(entry["real_time"] * TO_MS[entry.get("time_unit", "ns")])
        elif what.endswith("_mb"):
            numbers.append(entry[what[:-3] + "_kb"] / 1024)
        elif what in entry:
            numbers.append(entry[what])
        else:
            return None, None, f"missing: {key} {what}"
    return statistics.median(numbers), runs, None


def is_count(what):
    return what.endswith("_fds") or what.endswith("_handles") or what.endswith("_count")


def shown(number, what, goal=None):
    if goal == "core":
        return f"{number / 10:.3f} % core"
    if what.endswith("_mb"):
        return f"{number:.1f} MB"
    if is_count(what):
        return f"{number:.0f}"
    if number < 1:
        return f"{number * 1000:.0f} us"
    return f"{number:.2f} ms"


def goal_text(row):
    if row.goal == "ratio":
        return f"<= {row.limit}x"
    if row.goal == "faster":
        return "faster"
    if row.goal == "core":
        return f"adds < {row.limit:g} % of a core"
    if row.goal == "adds":
        unit = "MB" if row.measured.value.endswith("_mb") else "ms"
        return f"adds < {row.limit:g} {unit}"
    if row.goal in ("most", "least"):
        unit = "" if is_count(row.measured.value) else " ms"
        return f"{'<=' if row.goal == 'most' else '>='} {row.limit:g}{unit}"
    return "-"


def absolute_met(row, measured):
    """For a goal on the measured value itself: "yes" or "no", or None for the other goals."""
    if row.goal == "most":
        return "yes" if measured <= row.limit else "no"
    if row.goal == "least":
        return "yes" if measured >= row.limit else "no"
    return None


def main():
    entries = load(sys.argv[1:])
    table = [("figure", "size", "measured", "baseline", "ratio", "goal", "met")]
    failed = False
    for row in ROWS:
        what = row.measured.value
        size = row.size
        measured, runs, measured_error = value(entries, row.measured)
        if runs and "processes" in runs[0]:
            size = f"{size} (P={runs[0]['processes']:.0f})"
        if row.baseline is None:
            met = "-" if measured_error else absolute_met(row, measured) or "-"
            table.append((row.figure, size, measured_error or shown(measured, what), "-", "-", goal_text(row), met))
            failed = failed or bool(measured_error)
            continue
        baseline, _, baseline_error = value(entries, row.baseline)
        if measured_error or baseline_error:
            failed = True
            table.append((row.figure, size, measured_error or shown(measured, what, row.goal), baseline_error or
                          shown(baseline, what, row.goal), "-", goal_text(row), "no"))
            continue
        ratio = measured / baseline if baseline else float("inf")
        if absolute_met(row, measured):
            met = absolute_met(row, measured)
        elif row.goal == "ratio":
            met = "yes" if ratio <= row.limit else "no"
        elif row.goal == "faster":
            met = "yes" if ratio < 1 else "no"
        elif row.goal == "core":
            # CPU milliseconds per second of the event loop: a tenth of one is a percent of a core.
            share = (measured - baseline) / 10
            met = ("yes " if share < row.limit else "no ") + f"({share:+.3f} % of a core)"
        else:
            # What the figure adds to its baseline; for a row without a goal only that.
            difference = measured - baseline
            unit = "MB" if what.endswith("_mb") else "ms"
            verdict = "" if row.goal == "info" else "yes " if difference < row.limit else "no "
            met = verdict + f"({difference:+.2f} {unit})"
        table.append((row.figure, size, shown(measured, what, row.goal), shown(baseline, what, row.goal),
                      f"{ratio:.2f}x", goal_text(row), met))

    widths = [max(len(row[i]) for row in table) for i in range(len(table[0]))]
    for index, row in enumerate(table):
        print("  ".join(cell.ljust(width) for cell, width in zip(row, widths)).rstrip())
        if index == 0:
            print("  ".join("-" * width for width in widths))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
