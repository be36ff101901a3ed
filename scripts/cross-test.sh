#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Arcavel developers
# SPDX-License-Identifier: BSD-3-Clause

# Builds the project (Qt 5 and Qt 6, warnings as errors) and runs its suite in a Debian 12
# userland of ARCH made with debootstrap, with the archive's current packages:
#   bash scripts/cross-test.sh amd64|i386|arm64 [ctest arguments]
# Runs as root (debootstrap, chroot, mounts). The chroot is kept in
# ${ARCAVEL_CROSS_CACHE:-/var/cache/arcavel-cross}/ARCH, made when missing and upgraded on
# every run; the builds are made afresh in it. ARCAVEL_CROSS_QT picks the Qt variants
# (default "5 6"). Exit status 0 only when every build and every suite passed.
# i386 runs natively. arm64 is built in an amd64 chroot with Debian's arm64 cross compiler
# and the arm64 packages beside the amd64 ones (multiarch), so the compiler, CMake, moc and
# javac run natively; the arm64 programs (the tests, the tool, the VM) run under
# bookworm-backports' qemu-user, registered with binfmt_misc for this run only (Debian 12's
# own qemu-user cannot start processes the way Qt does).
set -euo pipefail

usage() {
    echo "usage: $0 amd64|i386|arm64 [ctest arguments]" >&2
    exit 2
}

# Runs a command up to four times: downloads fail now and then.
retry() {
    local attempt
    for attempt in 1 2 3 4; do
        "$@" && return 0
        [ "$attempt" -lt 4 ] || return 1
        echo "cross-test: '$*' failed, trying again in $((attempt * 20)) s" >&2
        sleep $((attempt * 20))
    done
}

# The targets of the programs that the selected tests run, one a line, in the configured build
# directory DIR; the further arguments are ctest's. Nothing when they select every test, or a
# selected test runs a program of no target (a script): then everything is built.
suite_targets() {
    local dir=$1
    shift
    python3 - "$dir" "$@" <<'EOF_TARGETS'
import json, os, subprocess, sys

build, args = sys.argv[1], sys.argv[2:]

def tests(selection):
    out = subprocess.run(["ctest", "--show-only=json-v1", *selection], cwd=build, check=True,
                         stdout=subprocess.PIPE).stdout
    return json.loads(out)["tests"]

selected = tests(args)
if len(selected) == len(tests([])):
    sys.exit(0)
out = subprocess.run(["ninja", "-C", build, "-t", "targets", "all"], check=True,
                     stdout=subprocess.PIPE, text=True).stdout
known = {line.split(":")[0] for line in out.splitlines()}
targets = set()
for test in selected:
    # Before the build, ctest names no command (the program is not there yet): the tests
    # are named after their programs' targets.
    command = test.get("command")
    target = os.path.relpath(command[0], build) if command else test["name"]
    if target not in known:
        sys.exit(0)
    targets.add(target)
print("\n".join(sorted(targets)))
EOF_TARGETS
}

# Builds DIR: everything, or for a subset of the suite (the further arguments, ctest's; arm64
# affords no more under emulation) the programs of its tests, the library and the tool. The
# rest is compiled by the other builds, for their CPUs.
build_tree() {
    local dir=$1 targets
    shift
    targets=$(suite_targets "$dir" "$@") || return 1
    if [ -z "$targets" ]; then
        cmake --build "$dir"
        return
    fi
    # shellcheck disable=SC2086 # target names, one a line
    cmake --build "$dir" --target $targets arcavel arcavel_cli
}

# Inside the chroot: bring it up to date, install the project's packages, build, test.
inside() {
    local arch=$1 failed=() qt dir
    shift
    export DEBIAN_FRONTEND=noninteractive
    # An archive out of reach does not fail the run: the chroot's packages are tested then.
    if ! retry apt-get update -q \
        || ! retry apt-get dist-upgrade -y -q -o Dpkg::Options::=--force-confold; then
        echo "cross-test $arch: warning: the chroot could not be upgraded; its packages are" \
             "those of its last upgrade" >&2
    fi
    # Optimised as RelWithDebInfo is, for its warnings; of debug information only the line
    # tables (-g1), which is all a backtrace here uses, and a fifth less to compile.
    local cmake_args=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DARCAVEL_WERROR=ON
                      "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
                      -DJAVA_HOME="/usr/lib/jvm/java-17-openjdk-$arch")
    if [ "$arch" = arm64 ]; then
        # The project's packages for arm64: its libraries and the JDK (VM library, signal
        # chaining) of arm64, the tools of amd64, and the JDK of amd64 besides for javac.
        local packages=(crossbuild-essential-arm64) p
        while read -r p; do
            case $p in
                qt*-dev) packages+=("$p:arm64") ;;
                openjdk-*) packages+=("$p" "$p:arm64") ;;
                *) packages+=("$p") ;;
            esac
        done < <(ARCAVEL_SETUP_LIST=1 bash /src/scripts/setup.sh)
        retry apt-get install -y -q --no-install-recommends "${packages[@]}"
        local jdk=/usr/lib/jvm/java-17-openjdk-amd64/bin
        cmake_args+=(-DCMAKE_C_COMPILER=aarch64-linux-gnu-gcc
                     -DCMAKE_CXX_COMPILER=aarch64-linux-gnu-g++
                     -DJava_JAVA_EXECUTABLE=$jdk/java -DJava_JAVAC_EXECUTABLE=$jdk/javac
                     -DJava_JAR_EXECUTABLE=$jdk/jar)
    else
        ARCAVEL_SETUP_INSTALL_ONLY=1 bash /src/scripts/setup.sh
    fi
    apt-get clean
    echo "cross-test $arch: packages up to date after $SECONDS s"
    local cxx=g++
    [ "$arch" != arm64 ] || cxx=aarch64-linux-gnu-g++
    echo "cross-test: $(. /etc/os-release && echo "$PRETTY_NAME") $arch," \
         "$($cxx --version | head -n1), Qt $(dpkg-query -W -f='${Version}' "qtbase5-dev:$arch")" \
         "and $(dpkg-query -W -f='${Version}' "qt6-base-dev:$arch")," \
         "JDK $(dpkg-query -W -f='${Version}' "openjdk-17-jdk-headless:$arch")"
    for qt in ${ARCAVEL_CROSS_QT:-5 6}; do
        dir=/build/qt$qt
        rm -rf "$dir"
        echo "=== cross-test $arch: build, Qt $qt"
        if ! cmake -S /src -B "$dir" "${cmake_args[@]}" -DARCAVEL_QT_MAJOR_VERSION="$qt" \
            || ! build_tree "$dir" "$@"; then
            failed+=("build Qt $qt")
            continue
        fi
        echo "=== cross-test $arch: test suite, Qt $qt (built after $SECONDS s)"
        (cd "$dir" && ctest --output-on-failure "$@") || failed+=("suite Qt $qt")
        echo "=== cross-test $arch: Qt $qt done after $SECONDS s"
    done
    if [ ${#failed[@]} -gt 0 ]; then
        echo "cross-test $arch: failed: ${failed[*]}" >&2
        return 1
    fi
    echo "cross-test $arch: builds and suites passed"
}

if [ "${1:-}" = --inside ]; then
    shift
    inside "$@"
    exit
fi

[ $# -ge 1 ] || usage
arch=$1
shift
case $arch in
    amd64 | i386 | arm64) ;;
    *) usage ;;
esac
[ "$(id -u)" -eq 0 ] || { echo "cross-test: needs root (debootstrap, chroot, mounts)" >&2; exit 1; }
[ "$(dpkg --print-architecture)" = amd64 ] || { echo "cross-test: runs on amd64 only" >&2; exit 1; }

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cache=${ARCAVEL_CROSS_CACHE:-/var/cache/arcavel-cross}
target=$cache/$arch
userland=$arch
[ "$arch" != arm64 ] || userland=amd64
mirror=http://deb.debian.org/debian
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
for tool in debootstrap chroot mount; do
    command -v "$tool" >/dev/null \
        || { echo "cross-test: $tool is missing (ARCAVEL_CI=1 bash scripts/setup.sh)" >&2; exit 1; }
done
mkdir -p "$cache"

# One run per architecture at a time: they share the chroot.
exec 9>"$cache/$arch.lock"
flock 9

# Everything mounted or registered here is undone on every way out.
mounts=()
binfmt_entry=
binfmt_mounted=
cleanup() {
    local i
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
        umount -R "${mounts[i]}" 2>/dev/null || umount -R -l "${mounts[i]}" || true
    done
    mounts=()
    if [ -n "$binfmt_entry" ]; then
        # Another run may have unmounted binfmt_misc meanwhile; the entry lives on.
        if [ ! -e /proc/sys/fs/binfmt_misc/register ] \
            && mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc; then
            binfmt_mounted=1
        fi
        if [ -e "$binfmt_entry" ]; then echo -1 >"$binfmt_entry" || true; fi
    fi
    binfmt_entry=
    if [ -n "$binfmt_mounted" ]; then umount /proc/sys/fs/binfmt_misc || true; fi
    binfmt_mounted=
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# arm64: bookworm-backports' qemu-user, fetched by apt with a configuration of its own (the
# machine's sources and packages stay as they are) and unpacked into the cache. It is
# registered under a name of its own with binfmt_misc, which tries the newest entry first,
# so an entry the machine has for aarch64 is neither used nor changed; F: the kernel opens
# the emulator now, so the chroot needs no copy of it.
register_qemu() {
    local qemu_dir=$cache/qemu apt_dir=$cache/qemu-apt deb
    if [ ! -x "$qemu_dir/usr/bin/qemu-aarch64" ]; then
        rm -rf "$qemu_dir" "$apt_dir"
        mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial" "$apt_dir/parts"
        echo "deb [signed-by=$keyring] $mirror bookworm-backports main" >"$apt_dir/sources.list"
        local apt=(apt-get -q -o APT::Architecture=amd64 -o Dir::State::Lists="$apt_dir/lists"
                   -o Dir::State::Status=/dev/null -o Dir::Cache="$apt_dir"
                   -o Dir::Etc::SourceList="$apt_dir/sources.list"
                   -o Dir::Etc::SourceParts="$apt_dir/parts" -o APT::Sandbox::User=root)
        retry "${apt[@]}" update
        (cd "$apt_dir/archives" && retry "${apt[@]}" download qemu-user)
        deb=$(find "$apt_dir/archives" -name 'qemu-user_*.deb' -print -quit)
        rm -rf "$qemu_dir.new"
        dpkg-deb -x "$deb" "$qemu_dir.new"
        # The other CPUs' emulators are not needed.
        find "$qemu_dir.new/usr/bin" -type f ! -name qemu-aarch64 -delete
        mv "$qemu_dir.new" "$qemu_dir"
        rm -rf "$apt_dir"
    fi
    # Statically linked, or the kernel could not run it for a chroot of another CPU.
    if LC_ALL=C readelf -d "$qemu_dir/usr/bin/qemu-aarch64" 2>/dev/null | grep -q NEEDED; then
        echo "cross-test: $qemu_dir/usr/bin/qemu-aarch64 is not statically linked" >&2
        return 1
    fi
    if [ ! -e /proc/sys/fs/binfmt_misc/register ]; then
        mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
        binfmt_mounted=1
    fi
    # Named after this run: runs with caches of their own may overlap. Entries of runs that
    # were killed outright are removed.
    local name=arcavel-cross-aarch64-$$ entry
    for entry in /proc/sys/fs/binfmt_misc/arcavel-cross-aarch64-*; do
        [ -e "$entry" ] || continue
        kill -0 "${entry##*-}" 2>/dev/null || echo -1 >"$entry"
    done
    binfmt_entry=/proc/sys/fs/binfmt_misc/$name
    printf '%s' ":$name:M::\\x7fELF\\x02\\x01\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x02\\x00\\xb7\\x00:\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\x00\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xfe\\xff\\xff\\xff:$qemu_dir/usr/bin/qemu-aarch64:F" \
        >/proc/sys/fs/binfmt_misc/register
    echo "cross-test: $("$qemu_dir/usr/bin/qemu-aarch64" --version | head -n1)"
}

# The userland: debootstrap once, from scratch on every attempt. arm64's is amd64's with
# arm64 added.
make_chroot() {
    local new=$target.new debs=$cache/debs-$arch
    mkdir -p "$debs"
    rm -rf "$new"
    debootstrap --arch="$userland" --variant=minbase --keyring="$keyring" --cache-dir="$debs" \
        bookworm "$new" "$mirror" || { rm -rf "$new"; return 1; }
    if [ "$arch" = arm64 ]; then
        chroot "$new" dpkg --add-architecture arm64 || { rm -rf "$new"; return 1; }
    fi
    cat >"$new/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
EOF
    mv "$new" "$target"
}

[ "$arch" != arm64 ] || register_qemu
if [ ! -x "$target/usr/bin/apt-get" ]; then
    echo "cross-test: making the Debian 12 $arch chroot in $target"
    rm -rf "$target"
    retry make_chroot
    echo "cross-test: chroot made in $SECONDS s"
fi

cp /etc/resolv.conf "$target/etc/resolv.conf"
mkdir -p "$target/src" "$target/build"
mount -t proc proc "$target/proc"
mounts+=("$target/proc")
for dir in dev sys; do
    mount --rbind "/$dir" "$target/$dir"
    mounts+=("$target/$dir")
    mount --make-rslave "$target/$dir"
done
# The clone, read-only: the builds go to /build in the chroot.
mount --bind "$root" "$target/src"
mounts+=("$target/src")
mount -o remount,bind,ro "$target/src"

# Slow platforms get proportionally longer time limits, unless the caller set them.
scale=${ARCAVEL_TEST_TIMEOUT_SCALE:-}
if [ -z "$scale" ]; then
    case $arch in
        arm64) scale=5 ;;
        i386) scale=2 ;;
        *) scale=1 ;;
    esac
fi
personality=()
[ "$arch" != i386 ] || personality=(setarch i686)
# In a process group of its own, waited for in the background: a signal to this script
# stops everything that runs in the chroot before the mounts are removed.
setsid "${personality[@]}" chroot "$target" /usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
    ARCAVEL_TEST_TIMEOUT_SCALE="$scale" ARCAVEL_CROSS_QT="${ARCAVEL_CROSS_QT:-5 6}" \
    bash /src/scripts/cross-test.sh --inside "$arch" "$@" &
inner=$!
stop_inner() {
    kill -TERM -- "-$inner" 2>/dev/null || true
    wait "$inner" || true
    exit "$1"
}
trap 'stop_inner 130' INT
trap 'stop_inner 143' TERM HUP
rc=0
wait "$inner" || rc=$?
exit "$rc"
