#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Arcavel developers
# SPDX-License-Identifier: BSD-3-Clause

# Installs what is missing, builds into build/ and runs the demo.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/setup.sh"
exec bash "$root/examples/demo.sh" "$root/build"
