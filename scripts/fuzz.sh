#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Arcavel developers
# SPDX-License-Identifier: BSD-3-Clause

# Builds the fuzz targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer, libFuzzer) into
# build-fuzz/ and runs one of them from its corpus:
#
#   scripts/fuzz.sh TARGET [SECONDS]        one target, SECONDS long (default 600)
#   scripts/fuzz.sh --all SECONDS           every target, as many at once as there are cores
#   scripts/fuzz.sh --list                  the targets
#
# TARGET is a name of fuzz/ (storedvalue, readjob, ...). New inputs go to
# build-fuzz/fuzz-work/TARGET/corpus, never into the repository's corpus; a crash, a leak or a
# sanitizer report fails the run and prints the input that caused it, as hex, with the file it
# was saved to. ARCAVEL_FUZZ_BUILD names another build directory, ARCAVEL_FUZZ_QT the Qt (5 or
# 6, default 6); further libFuzzer options can follow SECONDS.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ARCAVEL_FUZZ_BUILD:-$root/build-fuzz}
qt=${ARCAVEL_FUZZ_QT:-6}
export JAVA_HOME=${ARCAVEL_JAVA_HOME:-/usr/lib/jvm/java-17-openjdk-$(dpkg --print-architecture)}

targets() {
    sed -n 's/^arcavel_add_fuzzer(\([a-z]*\) .*/\1/p' "$root/fuzz/CMakeLists.txt"
}

build_targets() {
    if [ ! -f "$build/build.ninja" ]; then
        CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DJAVA_HOME="$JAVA_HOME" -DARCAVEL_WERROR=ON -DARCAVEL_QT_MAJOR_VERSION="$qt" \
            -DARCAVEL_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
    fi
    cmake --build "$build" --target fuzzers
}

# Runs TARGET for SECONDS; prints one summary line; fails on any finding.
run_target() {
    local target=$1 seconds=$2
    shift 2
    local work="$build/fuzz-work/$target" options=()
    rm -rf "$work/artifacts"
    mkdir -p "$work/corpus" "$work/artifacts"
    [ -f "$root/fuzz/$target.dict" ] && options+=("-dict=$root/fuzz/$target.dict")
    if [ -f "$root/fuzz/$target.options" ]; then
        while read -r option; do
            case $option in '' | '#'*) ;; *) options+=("$option") ;; esac
        done <"$root/fuzz/$target.options"
    fi
    local status=0
    # New inputs go to the first directory; the repository's corpus is only read.
    (cd "$work" && "$build/bin/fuzz_$target" -max_total_time="$seconds" -timeout=30 \
        -print_final_stats=1 -artifact_prefix="$work/artifacts/" "${options[@]}" "$@" \
        "$work/corpus" "$root/fuzz/corpus/$target") >"$work/log" 2>&1 || status=$?
    local done_line execs
    done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$work/log" | tail -n 1 || true)
    execs=$(sed -n 's/^stat::average_exec_per_sec:[[:space:]]*//p' "$work/log")
    local found
    # Not slow-unit-*: a slow input on a busy machine is no finding.
    found=$(find "$work/artifacts" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
            -o -name 'oom-*' \) | sort)
    if [ "$status" -ne 0 ] || [ -n "$found" ] \
        || grep -qE '^(==[0-9]+==ERROR|SUMMARY: (Address|UndefinedBehavior|Leak)Sanitizer)|runtime error:' "$work/log"; then
        echo "fuzz_$target: FAILED (exit status $status); the end of its log ($work/log):"
        tail -n 60 "$work/log"
        local input
        for input in $found; do
            echo "input that failed, saved as $input:"
            od -A x -t x1z -v "$input"
        done
        return 1
    fi
    echo "fuzz_$target: ${seconds} s, ${execs:-?} exec/s, $(grep -oE 'cov: [0-9]+ ft: [0-9]+' <<<"$done_line" || echo 'no coverage line')"
}

case ${1:-} in
--list)
    targets
    ;;
--all)
    seconds=${2:?"usage: $0 --all SECONDS"}
    build_targets
    # As many at once as there are cores; each prints its line when it ends and leaves a mark
    # when it failed.
    marks="$build/fuzz-work/failed"
    rm -rf "$marks"
    mkdir -p "$marks"
    for target in $(targets); do
        while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n || true; done
        { run_target "$target" "$seconds" || touch "$marks/$target"; } &
    done
    wait
    failed=$(ls "$marks")
    [ -z "$failed" ] || { echo "fuzz targets that failed: $failed" >&2; exit 1; }
    ;;
'' | -*)
    echo "usage: $0 TARGET [SECONDS] [libFuzzer options] | --all SECONDS | --list" >&2
    exit 2
    ;;
*)
    target=$1
    seconds=${2:-600}
    shift $(($# < 2 ? $# : 2))
    targets | grep -qx "$target" || { echo "no such fuzz target: $target (see --list)" >&2; exit 2; }
    build_targets
    run_target "$target" "$seconds" "$@"
    ;;
esac
