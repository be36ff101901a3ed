#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Arcavel developers
# SPDX-License-Identifier: BSD-3-Clause

# Each job's cost in this build against the build of an earlier commit, side by side: the two
# benchmarks take turns, round after round, on the same machine, and the medians of their
# rounds are compared. Usage: benchmarks/compare.sh [commit (main)] [build dir (build)]
# [rounds (5)] [iterations (20)]. The commit is built in build-bench/ (its sources taken with
# git archive), with this checkout's CMake options left at their defaults, in a directory of its
# own: git archive dates every file at its commit, older than the objects of another commit's
# build, so a shared build would not be rebuilt.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
base=${1:-main}
build=$(cd "${2:-$root/build}" && pwd)
rounds=${3:-5}
iterations=${4:-20}
work="$root/build-bench"
commit=$(git -C "$root" rev-parse --short "$base^{commit}")
src="$work/src-$commit"

rm -rf "$src" "$work/results"
mkdir -p "$src" "$work/results"
git -C "$root" archive "$commit" | tar -x -C "$src"
qt=$(sed -n 's/^ARCAVEL_QT_MAJOR_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
baseBuild="$work/base-$commit-qt$qt"
if [ ! -f "$baseBuild/build.ninja" ]; then
    cmake -S "$src" -B "$baseBuild" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DARCAVEL_QT_MAJOR_VERSION="$qt" >/dev/null
fi
cmake --build "$baseBuild" --target bench_jobs >/dev/null
cmake --build "$build" --target bench_jobs >/dev/null

# The functions both builds have.
functions=(write read writeWithNewKeyPair)
for round in $(seq "$rounds"); do
    for side in base this; do
        bin="$build/bin/bench_jobs"
        [ "$side" = base ] && bin="$baseBuild/bin/bench_jobs"
        "$bin" "${functions[@]}" -iterations "$iterations" >"$work/results/$side-$round.txt"
    done
done

python3 - "$work/results" "$rounds" "$base" <<'PY'
import re, statistics, sys
results, rounds, base = sys.argv[1], int(sys.argv[2]), sys.argv[3]
def parse(path):
    values, name = {}, None
    for line in open(path):
        m = re.match(r'RESULT : JobBenchmark::(\w+)\(\):(?:"([^"]*)":)?', line)
        if m:
            name = m.group(1) + (" " + m.group(2) if m.group(2) else "")
            continue
        m = re.match(r'\s+([0-9.]+) msecs per iteration', line)
        if m and name:
            values[name] = float(m.group(1))
            name = None
    return values
sides = {s: [parse(f"{results}/{s}-{r}.txt") for r in range(1, rounds + 1)] for s in ("base", "this")}
print(f"{'job':32} {base + ' ms':>12} {'this ms':>12} {'ratio':>7}   (medians of {rounds} rounds)")
for name in sides["base"][0]:
    b = statistics.median(r[name] for r in sides["base"])
    t = statistics.median(r[name] for r in sides["this"])
    print(f"{name:32} {b:12.3f} {t:12.3f} {t / b:7.3f}")
PY
