#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Arcavel developers
# SPDX-License-Identifier: BSD-3-Clause

# Installs what is missing, then configures and builds into build/ (Qt 5).
# Sourced by demo.sh and test.sh, which may build more trees with arcavel_build; safe to run
# again (no reinstall, incremental build).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# The headless JDK is all the build needs of Java; Linguist's tools build the translations;
# Python with cryptography decrypts stored entries in a test. Qt 5 and Qt 6 alike: the suite
# runs with both.
packages=(cmake ninja-build g++ qtbase5-dev qttools5-dev qttools5-dev-tools
          qt6-base-dev qt6-tools-dev qt6-l10n-tools
          openjdk-17-jdk-headless libbcprov-java libbcpkix-java python3 python3-cryptography)
# What .ci/run needs besides (ARCAVEL_CI=1): the clang build, the API reference, the qmake
# consumer of the installed tree, the licence check, the German locale that CI runs the test
# suite under, the Debian chroots of scripts/cross-test.sh, the sanitizers' and libFuzzer's
# runtime of the fuzz targets.
if [ "${ARCAVEL_CI:-}" = 1 ]; then
    packages+=(clang doxygen make pkg-config reuse locales debootstrap libclang-rt-14-dev)
fi

# ARCAVEL_SETUP_LIST=1: print the packages, one a line, and stop (scripts/cross-test.sh).
if [ "${ARCAVEL_SETUP_LIST:-}" = 1 ]; then
    printf '%s\n' "${packages[@]}"
    return 0 2>/dev/null || exit 0
fi

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
# apt-get, retried: a network hiccup is no reason to fail a build.
apt_get() {
    local attempt
    for attempt in 1 2 3; do
        "${sudo[@]}" apt-get "$@" && return 0
        [ "$attempt" -lt 3 ] || return 1
        echo "apt-get $1 failed, trying again in $((attempt * 15)) s" >&2
        sleep $((attempt * 15))
    done
}
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# CI refreshes the package lists every run, so that it tests the JDK a new machine gets.
if [ ${#missing[@]} -gt 0 ] || [ "${ARCAVEL_CI:-}" = 1 ]; then
    apt_get update -q
fi
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    apt_get install -y -q --no-install-recommends "${missing[@]}"
fi

if [ "${ARCAVEL_CI:-}" = 1 ] && ! locale -a 2>/dev/null | grep -qx 'de_DE.utf8'; then
    echo "Generating the locale de_DE.UTF-8"
    "${sudo[@]}" sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)$/\1/' /etc/locale.gen
    "${sudo[@]}" locale-gen
fi

# The installed OpenJDK 17 brought up to the archive's version (as far as the package lists
# know it): JNI checks and warnings differ between its builds, and the suite is to pass with
# the one users get. Only when the lists offer a newer one, so reruns stay fast.
jdk_installed=$(dpkg-query -W -f='${Version}' openjdk-17-jre-headless 2>/dev/null || true)
jdk_candidate=$(apt-cache policy openjdk-17-jre-headless | awk '$1 == "Candidate:" { print $2 }')
if [ -n "$jdk_installed" ] && [ -n "$jdk_candidate" ] && [ "$jdk_candidate" != "(none)" ] \
    && dpkg --compare-versions "$jdk_candidate" gt "$jdk_installed"; then
    echo "Upgrading OpenJDK 17 from $jdk_installed to $jdk_candidate"
    apt_get install -y -q --no-install-recommends --only-upgrade \
        openjdk-17-jre-headless openjdk-17-jdk-headless openjdk-17-jre openjdk-17-jdk
fi
# ARCAVEL_SETUP_INSTALL_ONLY=1: the packages only (scripts/cross-test.sh in its chroots).
if [ "${ARCAVEL_SETUP_INSTALL_ONLY:-}" = 1 ]; then
    return 0 2>/dev/null || exit 0
fi

# Debian's OpenJDK 17, whatever else is installed beside it.
export JAVA_HOME=${ARCAVEL_JAVA_HOME:-/usr/lib/jvm/java-17-openjdk-$(dpkg --print-architecture)}

# Configures DIR the first time (with the further arguments), then builds it.
arcavel_build() {
    local dir=$1
    shift
    if [ ! -f "$dir/build.ninja" ]; then
        cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DJAVA_HOME="$JAVA_HOME" -DARCAVEL_WERROR=ON "$@" ${ARCAVEL_CMAKE_ARGS:-}
    fi
    cmake --build "$dir"
}

arcavel_build "$root/build"
