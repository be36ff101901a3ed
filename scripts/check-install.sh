#!/usr/bin/env bash
# Checks an installed tree as a packager ships it: installs BUILD_DIR into a temporary prefix,
# moves the prefix elsewhere, then builds the example consumer against the moved tree with
# CMake (find_package) and with qmake (pkg-config), and runs both: each stores a secret and
# reads it back. The installed tool must find its German translation in the moved tree too.
#   bash scripts/check-install.sh [BUILD_DIR]   (default: build/)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "check-install: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/staged" >/dev/null
mv "$work/staged" "$work/moved"
prefix="$work/moved"
if grep -rqF "$work/staged" "$prefix"; then
    fail "the installed tree names its first prefix: $(grep -rlF "$work/staged" "$prefix")"
fi
if [ -n "$(find "$prefix" -name 'arcavel-host-tests.jar')" ]; then
    fail "the test controls' jar is installed"
fi
pcdir=$(dirname "$(find "$prefix" -name arcavel.pc)")
libdir=$(dirname "$(find "$prefix" -name 'libarcavel.so' -print -quit)")

export ARCAVEL_HOST_KEYSTORE_DIR="$work/keystore" XDG_CONFIG_HOME="$work/config"
export ARCAVEL_HOST_JVM_OPTIONS=-Xcheck:jni
unset ARCAVEL_HOST_CLASSPATH

# Runs a consumer and checks what it printed.
check_consumer() {
    local name=$1 program=$2 out
    out=$("$program" "$work/$name.ini" "$(pkg-config --variable=translationsdir arcavel)" 2>&1) \
        || fail "$name consumer failed:"$'\n'"$out"
    grep -qxF "version $(pkg-config --modversion arcavel)" <<<"$out" \
        || fail "$name consumer: header version is not the package's:"$'\n'"$out"
    grep -qxF "read consumer secret" <<<"$out" || fail "$name consumer did not read:"$'\n'"$out"
    grep -qxF "missing 1 Eintrag nicht gefunden" <<<"$out" \
        || fail "$name consumer: no German message:"$'\n'"$out"
    if grep -q "WARNING" <<<"$out"; then fail "$name consumer: VM warnings:"$'\n'"$out"; fi
    echo "check-install: $name consumer stored and read a secret"
}
export PKG_CONFIG_PATH="$pcdir"

cmake -S "$root/examples/consumer" -B "$work/cmake-consumer" -G Ninja \
    -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake-consumer" >/dev/null
check_consumer cmake "$work/cmake-consumer/consumer"

mkdir "$work/qmake-consumer"
(cd "$work/qmake-consumer" && qmake "$root/examples/consumer/consumer.pro" >/dev/null \
    && make -s >/dev/null)
LD_LIBRARY_PATH="$libdir" check_consumer qmake "$work/qmake-consumer/consumer"

# The installed tool, in German.
out=$(LC_ALL=de_DE.UTF-8 LANG=de_DE.UTF-8 LANGUAGE= "$prefix/bin/arcavel" read consumer nothing 2>&1) \
    && fail "the installed tool read a missing entry"
[ "$out" = "arcavel: Eintrag nicht gefunden" ] || fail "the installed tool said: $out"
echo "check-install: the installed tool speaks German"
