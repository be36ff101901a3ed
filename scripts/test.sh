#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Arcavel developers
# SPDX-License-Identifier: BSD-3-Clause

# Installs what is missing, builds build/ (Qt 5) and build-qt6/ (Qt 6) and runs the whole test
# suite in each; arguments go to ctest. Fails when either fails.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/setup.sh"
arcavel_build "$root/build-qt6" -DARCAVEL_QT_MAJOR_VERSION=6

failed=()
for dir in build build-qt6; do
    echo "=== test suite in $dir/"
    (cd "$root/$dir" && ctest --output-on-failure -j "$(nproc)" "$@") || failed+=("$dir/")
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "test suite failed in: ${failed[*]}" >&2
    exit 1
fi
