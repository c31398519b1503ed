#!/usr/bin/python3
"""Prints the one table of the speed goals from the benchmark programs' JSON files: each figure, its baseline from
the same run, their ratio, the goal and whether it is met. Exits non-zero when a benchmark failed or is missing."""

import json
import statistics
import sys

# figure, size label, measured benchmark, baseline benchmark, value, goal kind, goal value
# value: "time" (milliseconds) or a counter name; kinds: ratio (measured/baseline at most), faster (ratio below 1),
# adds (measured - baseline below, in the value's unit), info (no goal: a floor or a cost shown for reading the rest;
# a floor without a baseline is an absolute figure).
ROWS = [
    ("isProcessRunning", "P+0", "running-check/P+0/measured", "running-check/P+0/baseline", "time", "ratio", 1.5),
    ("isProcessRunning", "P+200", "running-check/P+200/measured", "running-check/P+200/baseline", "time", "ratio", 1.5),
    ("isProcessRunning", "P+1000", "running-check/P+1000/measured", "running-check/P+1000/baseline", "time", "ratio",
     1.5),
    ("launchLoadout", "N=1", "launch/N=1/measured", "launch/N=1/baseline", "time", "ratio", 1.2),
    ("launchLoadout", "N=10", "launch/N=10/measured", "launch/N=10/baseline", "time", "ratio", 1.2),
    ("launchLoadout", "N=50", "launch/N=50/measured", "launch/N=50/baseline", "time", "ratio", 1.2),
    ("launchLoadout vs shell script", "N=10", "launch-vs-script/N=10/measured", "launch-vs-script/N=10/baseline",
     "time", "faster", None),
    ("closeLaunchedPrograms", "M=1", "close/M=1/measured", "close/M=1/baseline", "time", "ratio", 1.5),
    ("closeLaunchedPrograms", "M=10", "close/M=10/measured", "close/M=10/baseline", "time", "ratio", 1.5),
    ("closeLaunchedPrograms", "M=50", "close/M=50/measured", "close/M=50/baseline", "time", "ratio", 1.5),
    ("  floor: M stat passes + kill", "M=1", "close/M=1/floor", "close/M=1/baseline", "time", "info", None),
    ("  floor: M stat passes + kill", "M=10", "close/M=10/floor", "close/M=10/baseline", "time", "info", None),
    ("  floor: M stat passes + kill", "M=50", "close/M=50/floor", "close/M=50/baseline", "time", "info", None),
    ("obs_module_load, disabled", "3 programs", "host/disabled", "host/null-module", "time", "adds", 2),
    ("obs_module_load, large config", "1000x20", "host/1000x20", "host/null-module", "time", "adds", 20),
    ("  floor: read + QJsonDocument", "1000x20", "config-floor/1000x20/read-parse", None, "time", "info", None),
    ("  module file open (dlopen)", "disabled", "host/disabled", "host/null-module", "open_ms", "info", None),
    ("settings window open", "200 programs", "settings-window/200/measured", "settings-window/200/baseline", "time",
     "adds", 100),
    ("peak memory of the host", "1000x20", "host/1000x20", "host/empty-config", "peak_mb", "adds", 10),
    ("  floor: held by QJsonDocument", "1000x20", "config-floor/1000x20/read-parse", None, "held_mb", "info", None),
    ("isProcessRunning (Wine)", "P+0", "wine-running-check/P+0/measured", "wine-running-check/P+0/baseline",
     "time", "ratio", 1.5),
    ("isProcessRunning (Wine)", "P+50", "wine-running-check/P+50/measured", "wine-running-check/P+50/baseline",
     "time", "ratio", 1.5),
    ("isProcessRunning (Wine)", "P+200", "wine-running-check/P+200/measured", "wine-running-check/P+200/baseline",
     "time", "ratio", 1.5),
    ("closeLaunchedPrograms (Wine)", "M=1", "wine-close/M=1/measured", "wine-close/M=1/baseline", "time", "ratio",
     1.5),
    ("closeLaunchedPrograms (Wine)", "M=10", "wine-close/M=10/measured", "wine-close/M=10/baseline", "time",
     "ratio", 1.5),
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


def value(entries, key, what):
    """The median of the benchmark's value, or an error text."""
    found = entries.get(key)
    if not found:
        return None, "missing"
    for entry in found:
        if entry.get("error_occurred"):
            return None, "error: " + entry.get("error_message", "")
    medians = [e for e in found if e.get("aggregate_name") == "median"]
    runs = medians or [e for e in found if e.get("run_type", "iteration") == "iteration"]
    numbers = []
    for entry in runs:
        if what == "time":
            numbers.append(entry["real_time"] * TO_MS[entry.get("time_unit", "ns")])
        elif what == "peak_mb":
            numbers.append(entry["peak_kb"] / 1024)
        elif what == "held_mb":
            numbers.append(entry["held_kb"] / 1024)
        else:
            numbers.append(entry[what])
    return statistics.median(numbers), None


def shown(number, what):
    if what in ("peak_mb", "held_mb"):
        return f"{number:.1f} MB"
    if number < 1:
        return f"{number * 1000:.0f} us"
    return f"{number:.2f} ms"


def goal_text(kind, goal, what):
    if kind == "ratio":
        return f"<= {goal}x"
    if kind == "faster":
        return "faster"
    if kind == "adds":
        unit = "MB" if what.endswith("_mb") else "ms"
        return f"adds < {goal:g} {unit}"
    return "-"


def main():
    entries = load(sys.argv[1:])
    table = [("figure", "size", "measured", "baseline", "ratio", "goal", "met")]
    failed = False
    for figure, size, measured_key, baseline_key, what, kind, goal in ROWS:
        measured, measured_error = value(entries, measured_key, what)
        if baseline_key is None:
            table.append((figure, size, measured_error or shown(measured, what), "-", "-", "-", "-"))
            failed = failed or bool(measured_error)
            continue
        baseline, baseline_error = value(entries, baseline_key, what)
        if measured_error or baseline_error:
            failed = True
            table.append((figure, size, measured_error or shown(measured, what), baseline_error or
                          shown(baseline, what), "-", goal_text(kind, goal, what), "no"))
            continue
        if what == "time" and measured_key.startswith("running-check/"):
            size = f"{size} (P={entries[measured_key][0].get('processes', 0):.0f})"
        ratio = measured / baseline if baseline else float("inf")
        if kind == "ratio":
            met = "yes" if ratio <= goal else "no"
        elif kind == "faster":
            met = "yes" if ratio < 1 else "no"
        elif kind == "adds":
            difference = measured - baseline
            unit = "MB" if what.endswith("_mb") else "ms"
            met = ("yes" if difference < goal else "no") + f" (+{difference:.2f} {unit})"
        else:
            met = "-"
        table.append((figure, size, shown(measured, what), shown(baseline, what), f"{ratio:.2f}x",
                      goal_text(kind, goal, what), met))

    widths = [max(len(row[i]) for row in table) for i in range(len(table[0]))]
    for index, row in enumerate(table):
        print("  ".join(cell.ljust(width) for cell, width in zip(row, widths)).rstrip())
        if index == 0:
            print("  ".join("-" * width for width in widths))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
