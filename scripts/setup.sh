#!/usr/bin/env bash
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
# consumer of the installed tree.
if [ "${ARCAVEL_CI:-}" = 1 ]; then
    packages+=(clang doxygen make pkg-config)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -q
    "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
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
