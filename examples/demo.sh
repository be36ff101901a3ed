#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Arcavel developers
# SPDX-License-Identifier: BSD-3-Clause

# A scripted round trip with the arcavel tool, one process per step: store a secret, show that
# the settings hold only ciphertext, read it back, delete it, and read again.
set -euo pipefail

build=${1:?usage: demo.sh BUILD_DIR}
tool="$build/bin/arcavel"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Keep the demo's key pairs and settings out of the user's real ones.
export ARCAVEL_HOST_KEYSTORE_DIR="$work/keystore"
settings="$work/demo.ini"
secret='correct horse battery staple – naïve café ✓'

step() { printf '\n\033[1m$ %s\033[0m\n' "$*"; }

step "printf '%s' '$secret' | arcavel --settings demo.ini write demo-mail alice"
printf '%s' "$secret" | "$tool" --settings "$settings" write demo-mail alice
echo "stored (exit $?)"

step "cat demo.ini"
cat "$settings"
if grep -qF "$secret" "$settings"; then
    echo "FAIL: the secret is in the settings file in the clear" >&2
    exit 1
fi
echo "(the data value is RSA ciphertext; the secret itself does not appear)"

step "ls keystore/"
ls -l "$ARCAVEL_HOST_KEYSTORE_DIR"

step "arcavel --settings demo.ini read demo-mail alice"
got=$("$tool" --settings "$settings" read demo-mail alice)
printf '%s\n' "$got"
if [ "$got" != "$secret" ]; then
    echo "FAIL: read back something else" >&2
    exit 1
fi

step "arcavel --settings demo.ini delete demo-mail alice"
"$tool" --settings "$settings" delete demo-mail alice
echo "deleted (exit $?)"

step "arcavel --settings demo.ini read demo-mail alice"
status=0
"$tool" --settings "$settings" read demo-mail alice || status=$?
echo "exit $status"
if [ "$status" -ne 1 ]; then
    echo "FAIL: expected exit 1 (entry not found)" >&2
    exit 1
fi

printf '\nDemo finished: stored, read back, deleted.\n'
