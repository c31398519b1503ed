#!/usr/bin/python3
"""Prints the one table of the speed goals from the benchmark programs' JSON files: each figure, its baseline from
the same run, their ratio, the goal and whether it is met. Exits non-zero when a benchmark failed or is missing."""

import json
import statistics
import sys

# figure, size label, measured (benchmark, value), baseline (benchmark, value) or None, goal kind, goal value.
# A value is "time" (the benchmark's own time, in milliseconds), a counter in milliseconds ("..._ms") or a memory
# counter ("peak_mb", "held_mb"). Most baselines are counters of the figure's own benchmark, measured in the same
# iterations. Kinds: ratio (measured/baseline at most), faster (ratio below 1), adds (measured - baseline below, in the
# value's unit), info (no goal: a floor or a cost shown for reading the rest; one without a baseline is absolute).
ROWS = [
    *[("isProcessRunning", f"P+{extra}", (f"running-check/P+{extra}", "time"),
       (f"running-check/P+{extra}", "baseline_ms"), "ratio", 1.5) for extra in (0, 200, 1000)],
    *[row for count in (1, 10, 50) for row in (
        ("launchLoadout", f"N={count}", (f"launch/N={count}", "time"), (f"launch/N={count}", "baseline_ms"),
         "ratio", 1.2),
        ("  baseline + wait for cmdline", f"N={count}", (f"launch/N={count}", "await_ms"),
         (f"launch/N={count}", "baseline_ms"), "info", None))],
    ("launchLoadout vs shell script", "N=10", ("launch-vs-script/N=10", "time"),
     ("launch-vs-script/N=10", "script_ms"), "faster", None),
    ("  floor: N x (pass + spawn)", "N=10", ("launch-vs-script/N=10", "floor_ms"),
     ("launch-vs-script/N=10", "script_ms"), "info", None),
    *[row for size in (1, 10, 50) for row in (
        ("closeLaunchedPrograms", f"M={size}", (f"close/M={size}", "time"), (f"close/M={size}", "baseline_ms"),
         "ratio", 1.5),
        ("  floor: M stat passes + kill", f"M={size}", (f"close/M={size}", "floor_ms"),
         (f"close/M={size}", "baseline_ms"), "info", None))],
    ("obs_module_load, disabled", "3 programs", ("host/disabled", "time"), ("host/null-module", "time"), "adds", 2),
    ("obs_module_load, config", "100x20", ("host/100x20", "time"), ("host/null-module", "time"), "info", None),
    ("obs_module_load, large config", "1000x20", ("host/1000x20", "time"), ("host/null-module", "time"), "adds",
     20),
    ("  floor: read + QJsonDocument", "1000x20", ("config-floor/1000x20/read-parse", "time"), None, "info", None),
    ("  module file open (dlopen)", "disabled", ("host/disabled", "open_ms"), ("host/null-module", "open_ms"),
     "info", None),
    ("settings window open", "50 programs", ("settings-window/50", "time"), ("settings-window/50", "baseline_ms"),
     "info", None),
    ("settings window open", "200 programs", ("settings-window/200", "time"), ("settings-window/200", "baseline_ms"),
     "adds", 100),
    ("peak memory of the host", "100x20", ("host/100x20", "peak_mb"), ("host/empty-config", "peak_mb"), "info",
     None),
    ("peak memory of the host", "1000x20", ("host/1000x20", "peak_mb"), ("host/empty-config", "peak_mb"), "adds",
     10),
    ("  floor: held by QJsonDocument", "1000x20", ("config-floor/1000x20/read-parse", "held_mb"), None, "info",
     None),
    *[("isProcessRunning (Wine)", f"P+{extra}", (f"wine-running-check/P+{extra}", "time"),
       (f"wine-running-check/P+{extra}", "baseline_ms"), "ratio", 1.5) for extra in (0, 50, 200)],
    *[("closeLaunchedPrograms (Wine)", f"M={size}", (f"wine-close/M={size}", "time"),
       (f"wine-close/M={size}", "baseline_ms"), "ratio", 1.5) for size in (1, 10, 50)],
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
    key, what = source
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


def shown(number, what):
    if what.endswith("_mb"):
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
    for figure, size, measured_source, baseline_source, kind, goal in ROWS:
        what = measured_source[1]
        measured, runs, measured_error = value(entries, measured_source)
        if runs and "processes" in runs[0]:
            size = f"{size} (P={runs[0]['processes']:.0f})"
        if baseline_source is None:
            table.append((figure, size, measured_error or shown(measured, what), "-", "-", "-", "-"))
            failed = failed or bool(measured_error)
            continue
        baseline, _, baseline_error = value(entries, baseline_source)
        if measured_error or baseline_error:
            failed = True
            table.append((figure, size, measured_error or shown(measured, what), baseline_error or
                          shown(baseline, what), "-", goal_text(kind, goal, what), "no"))
            continue
        ratio = measured / baseline if baseline else float("inf")
        if kind == "ratio":
            met = "yes" if ratio <= goal else "no"
        elif kind == "faster":
            met = "yes" if ratio < 1 else "no"
        else:
            # What the figure adds to its baseline; for a row without a goal only that.
            difference = measured - baseline
            unit = "MB" if what.endswith("_mb") else "ms"
            met = ("" if kind == "info" else "yes " if difference < goal else "no ") + f"({difference:+.2f} {unit})"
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
