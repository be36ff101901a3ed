#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Arcavel developers
# SPDX-License-Identifier: BSD-3-Clause

# The Qt 6 build against the Qt 5 build, side by side: bench_hostcalls (the cost per call of the
# host layer and of the bridge) and bench_ratios (write, read and delete of 16 and 245 bytes,
# each beside its floor) of each build take turns, round after round, on the same machine, and
# the medians of their rounds are compared. Usage: benchmarks/compare-qt.sh [rounds (5)]
# [job rounds per run (20)] [QT5_BUILD QT6_BUILD]... (default: build build-qt6). Several pairs
# (of two checkouts, say) all take turns in one run; each pair gets its column of Qt 6 ÷ Qt 5.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-5}
jobRounds=${2:-20}
shift $(($# < 2 ? $# : 2))
builds=("$@")
[ ${#builds[@]} -gt 0 ] || builds=("$root/build" "$root/build-qt6")
if [ $((${#builds[@]} % 2)) -ne 0 ]; then
    echo "compare-qt.sh: build directories come in pairs, the Qt 5 one first" >&2
    exit 2
fi
for dir in "${builds[@]}"; do
    cmake --build "$dir" --target bench_hostcalls bench_ratios >/dev/null
done

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
# The jobs' stores on a tmpfs where there is one: fsync waits on a busy disk would swamp what
# differs between the builds.
jobsTmp=${TMPDIR:-/tmp}
[ -d /dev/shm ] && [ -w /dev/shm ] && jobsTmp=/dev/shm
for round in $(seq "$rounds"); do
    for index in "${!builds[@]}"; do
        bin="${builds[$index]}/bin"
        "$bin/bench_hostcalls" >"$results/calls-$index-$round.txt"
        "$bin/bench_ratios" --rounds "$jobRounds" --warm-up 3 --tool-rounds 0 \
            --only '^(write|read|delete) [0-9]' --dir "$jobsTmp" >"$results/jobs-$index-$round.txt"
    done
done

python3 - "$results" "$rounds" "${builds[@]}" <<'PY'
import re, statistics, sys
results, rounds, builds = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
def calls(path):
    values = {}
    for line in open(path):
        m = re.match(r'(\S.*?)\s+([0-9.]+)$', line)
        if m:
            values[m.group(1)] = float(m.group(2))
    return values
def jobs(path, column):
    values = {}
    for line in open(path):
        m = re.match(r'((?:write|read|delete) \d+ bytes)\s+([0-9.]+)\s+([0-9.]+)\s+([0-9.]+)\b', line)
        if m:
            values[m.group(1)] = float(m.group(column))
    return values
for kind, parse, unit in (("calls", calls, "ns per call"),
                          ("jobs", lambda path: jobs(path, 2), "us per job"),
                          ("jobs", lambda path: jobs(path, 4), "job / floor")):
    runs = [[parse(f"{results}/{kind}-{i}-{r}.txt") for r in range(1, rounds + 1)]
            for i in range(len(builds))]
    medians = [{name: statistics.median(run[name] for run in side) for name in side[0]}
               for side in runs]
    print(f"\n{kind} ({unit}, medians of {rounds} rounds)")
    for i, build in enumerate(builds):
        print(f"  [{i}] {build}")
    header = "".join(f"{'[' + str(i) + ']':>9}" for i in range(len(builds)))
    header += "".join(f"{'[' + str(i + 1) + ']/[' + str(i) + ']':>10}" for i in range(0, len(builds), 2))
    print(f"{'':40}{header}")
    for name in medians[0]:
        row = "".join(f"{m[name]:9.3f}" if unit == "job / floor" else f"{m[name]:9.1f}"
                      for m in medians)
        row += "".join(f"{medians[i + 1][name] / medians[i][name]:10.3f}"
                       for i in range(0, len(builds), 2))
        print(f"{name:40}{row}")
PY
