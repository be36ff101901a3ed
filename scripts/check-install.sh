#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Arcavel developers
# SPDX-License-Identifier: BSD-3-Clause

# Checks installed trees as a packager ships them: installs each BUILD_DIR into one temporary
# prefix (a Qt 5 and a Qt 6 build side by side: no file may be installed twice), moves the
# prefix elsewhere, then for each build builds the example consumer against the moved tree with
# CMake (find_package) and with qmake (pkg-config), and runs both in a German locale: each stores
# a secret, reads it back, gets the library's German message without a translator of its own and
# finds the German .qm file where the package says. Each installed tool speaks German too, and
# reads what the first build's consumer stored.
#   bash scripts/check-install.sh [BUILD_DIR...]   (default: build/)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
builds=()
for dir in "${@:-$root/build}"; do builds+=("$(cd "$dir" && pwd)"); done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "check-install: $*" >&2; exit 1; }

for build in "${builds[@]}"; do
    cmake --install "$build" --prefix "$work/staged" >/dev/null
done
if [ ${#builds[@]} -gt 1 ]; then
    twice=$(for build in "${builds[@]}"; do sort -u "$build/install_manifest.txt"; done | sort | uniq -d)
    [ -z "$twice" ] || fail "installed by more than one build:"$'\n'"$twice"
fi
mv "$work/staged" "$work/moved"
prefix="$work/moved"
if grep -rqF "$work/staged" "$prefix"; then
    fail "the installed tree names its first prefix: $(grep -rlF "$work/staged" "$prefix")"
fi
# Nor, in its CMake and pkg-config files, the JDK it was built with: the package finds the
# user's. (The host layer's library names that JDK's VM library, which it loads when JAVA_HOME
# names none.)
for build in "${builds[@]}"; do
    jdk=$(sed -n 's/^JAVA_HOME:PATH=//p' "$build/CMakeCache.txt")
    packages=$(find "$prefix" -type f \( -path '*/lib*/cmake/*' -o -name '*.pc' \))
    if [ -n "$jdk" ] && grep -qF "$jdk" $packages; then
        fail "the installed package names the build's JDK: $(grep -lF "$jdk" $packages)"
    fi
done
if [ -n "$(find "$prefix" -name 'arcavel-host-tests.jar')" ]; then
    fail "the test controls' jar is installed"
fi
# Run paths stay inside the tree (a distribution refuses others): the host layer loads the
# JDK's VM library itself.
while IFS= read -r -d '' file; do
    runpath=$(LC_ALL=C readelf -d "$file" 2>/dev/null | sed -n 's/.*(R\(UN\)\{0,1\}PATH).*\[\(.*\)\]/\2/p')
    IFS=: read -r -a entries <<<"$runpath"
    for entry in "${entries[@]}"; do
        case $entry in
            '$ORIGIN' | '$ORIGIN/'*) ;;
            *) fail "$file has the run path '$runpath', which leads out of the installed tree" ;;
        esac
    done
done < <(find "$prefix" -type f \( -name '*.so*' -o -path '*/bin/*' \) -print0)

export ARCAVEL_HOST_KEYSTORE_DIR="$work/keystore" XDG_CONFIG_HOME="$work/config" \
    XDG_CACHE_HOME="$work/cache"
export ARCAVEL_HOST_JVM_OPTIONS=-Xcheck:jni
unset ARCAVEL_HOST_CLASSPATH

# Runs a consumer in a German locale and checks what it printed: the library's own translation,
# and the German .qm file found where the package says (further arguments: the consumer's).
check_consumer() {
    local name=$1 program=$2 out
    shift 2
    out=$(LC_ALL=de_DE.UTF-8 LANG=de_DE.UTF-8 LANGUAGE= "$program" "$work/$name.ini" "$@" 2>&1) \
        || fail "$name consumer failed:"$'\n'"$out"
    grep -qxF "version $(pkg-config --modversion "$pc")" <<<"$out" \
        || fail "$name consumer: header version is not the package's:"$'\n'"$out"
    grep -qxF "read consumer secret" <<<"$out" || fail "$name consumer did not read:"$'\n'"$out"
    grep -qxF "missing 1 Arcavel::EntryNotFound Eintrag nicht gefunden" <<<"$out" \
        || fail "$name consumer: no German message from the library:"$'\n'"$out"
    grep -qxF "German from the .qm file: Eintrag nicht gefunden" <<<"$out" \
        || fail "$name consumer: no German .qm file where the package says:"$'\n'"$out"
    if grep -q "WARNING" <<<"$out"; then fail "$name consumer: VM warnings:"$'\n'"$out"; fi
    echo "check-install: $name consumer stored and read a secret, in German"
}

first=
for build in "${builds[@]}"; do
    qt=$(sed -n 's/^ARCAVEL_QT_MAJOR_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
    if [ "$qt" = 5 ]; then
        suffix= qmake=qmake cmake_args=()
    else
        suffix=-qt$qt qmake=qmake$qt cmake_args=(-DUSE_QT6=ON)
    fi
    pc=arcavel$suffix
    pcfile=$(find "$prefix" -name "$pc.pc")
    [ -n "$pcfile" ] || fail "no $pc.pc installed"
    export PKG_CONFIG_PATH
    PKG_CONFIG_PATH=$(dirname "$pcfile")

    cmake -S "$root/examples/consumer" -B "$work/cmake$suffix-consumer" -G Ninja \
        -DCMAKE_PREFIX_PATH="$prefix" "${cmake_args[@]}" >/dev/null
    cmake --build "$work/cmake$suffix-consumer" >/dev/null
    # The .qm files from ARCAVEL_TRANSLATIONS_DIR of the CMake package.
    check_consumer "cmake$suffix" "$work/cmake$suffix-consumer/consumer"

    # With the run path the README gives a qmake application outside the system prefix.
    mkdir "$work/qmake$suffix-consumer"
    (cd "$work/qmake$suffix-consumer" \
        && "$qmake" "QMAKE_RPATHDIR += \$\$system(pkg-config --variable=libdir $pc)" \
            "$root/examples/consumer/consumer.pro" >/dev/null && make -s >/dev/null)
    check_consumer "qmake$suffix" "$work/qmake$suffix-consumer/consumer" \
        "$(pkg-config --variable=translationsdir "$pc")"

    [ -f "$prefix/share/doc/arcavel$suffix/BSD-3-Clause.txt" ] \
        || fail "no licence in share/doc/arcavel$suffix"
    [ -f "$prefix/share/arcavel$suffix/arcavel-tool.security" ] \
        || fail "no arcavel-tool.security beside the jar in share/arcavel$suffix"

    # Installed into /usr (staged, as a package is built), the .pc file names /usr itself, so
    # that pkg-config leaves out the system's directories, as it does for Qt's own.
    DESTDIR="$work/system$suffix" cmake --install "$build" --prefix /usr >/dev/null
    system_pc=$(find "$work/system$suffix" -name "$pc.pc")
    grep -qx 'prefix=/usr' "$system_pc" || fail "$pc.pc installed into /usr: $(head -n 5 "$system_pc")"
    flags=$(PKG_CONFIG_PATH=$(dirname "$system_pc") pkg-config --cflags --libs "$pc")
    if grep -qE -- '-I/usr/include( |$)|-L/usr/lib' <<<"$flags"; then
        fail "pkg-config gives system directories for $pc installed into /usr: $flags"
    fi
    rm -rf "$work/system$suffix"

    # The installed tool: its version, its manual page, and in German.
    tool="$prefix/bin/arcavel$suffix"
    out=$("$tool" --version | head -n 1)
    [ "$out" = "arcavel$suffix $(pkg-config --modversion "$pc")" ] \
        || fail "the installed arcavel$suffix --version said: $out"
    man=$(find "$prefix" -path "*/man/man1/arcavel$suffix.1")
    [ -n "$man" ] || fail "no manual page arcavel$suffix.1 installed"
    grep -q "^\.TH ARCAVEL${suffix^^} 1 " "$man" || fail "$man is not the page of arcavel$suffix"
    out=$(LC_ALL=de_DE.UTF-8 LANG=de_DE.UTF-8 LANGUAGE= "$tool" read consumer nothing 2>&1) \
        && fail "the installed arcavel$suffix read a missing entry"
    [ "$out" = 'arcavel: Eintrag nicht gefunden: Schlüssel "nothing" des Dienstes "consumer"' ] \
        || fail "the installed arcavel$suffix said: $out"
    echo "check-install: the installed arcavel$suffix speaks German"

    # What the first build's consumer stored, with this build's tool.
    first=${first:-cmake$suffix}
    out=$("$tool" --settings "$work/$first.ini" read consumer key 2>&1) \
        || fail "arcavel$suffix could not read what the $first consumer stored: $out"
    [ "$out" = "consumer secret" ] || fail "arcavel$suffix read: $out"
    echo "check-install: arcavel$suffix reads what the $first consumer stored"
done
