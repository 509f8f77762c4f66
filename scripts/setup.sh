#!/usr/bin/env bash
# Makes this machine ready to build and test: packages, the target's libraries
# (cached outside the repo) and the Wine prefix. Safe to run again: a second run
# only checks. Usage: setup.sh ENV_FILE  (writes the environment for the build).
#
# The program ships as 32-bit code. Where this machine cannot run 32-bit code,
# the tests run on a 64-bit twin of it under 64-bit Wine; VARA_TEST_ARCH=i686 or
# x86_64 overrides the choice.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/.." && pwd)
ENV_FILE=${1:?usage: setup.sh ENV_FILE}
CACHE=${VARA_CACHE:-$HOME/.cache/vara}
mkdir -p "$CACHE"

say() { echo "setup: $*"; }

# --- which arch the tests run on --------------------------------------------
# A static ELF32 of 93 bytes that only calls exit(0): it runs where the kernel
# runs 32-bit code and fails with "Exec format error" where it does not. Written
# here, so the answer needs no 32-bit package.
runs_32bit() {
    local f="$CACHE/exit32"
    printf '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00'`
          `'\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00'`
          `'\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00'`
          `'\x00\x00\x00\x00'`
          `'\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08'`
          `'\x5d\x00\x00\x00\x5d\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00'`
          `'\xb8\x01\x00\x00\x00\x31\xdb\xcd\x80' > "$f"
    chmod +x "$f"
    "$f" 2>/dev/null
}
if runs_32bit; then can32=yes; else can32=no; fi
TEST_ARCH=${VARA_TEST_ARCH:-}
if [ -z "$TEST_ARCH" ]; then
    if [ $can32 = yes ]; then TEST_ARCH=i686; else TEST_ARCH=x86_64; fi
fi
case "$TEST_ARCH" in
i686)
    [ $can32 = yes ] || { say "VARA_TEST_ARCH=i686, but this machine cannot run 32-bit code:" \
        "leave it unset or set it to x86_64"; exit 1; } ;;
x86_64) ;;
*) say "VARA_TEST_ARCH must be i686 or x86_64, not '$TEST_ARCH'"; exit 1 ;;
esac
if [ $can32 = yes ]; then
    why="this machine runs 32-bit code"
else
    why="this machine cannot run 32-bit code"
fi
[ -n "${VARA_TEST_ARCH:-}" ] && why="VARA_TEST_ARCH=$TEST_ARCH ($why)"
say "tests run on $TEST_ARCH: $why"

# --- packages -------------------------------------------------------------
# The i686 toolchain always: the program as it ships is built on every machine.
PKGS="gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix mingw-w64-tools libz-mingw-w64-dev
wine wine64 xvfb xauth fonts-wqy-microhei locales cmake ninja-build python3
imagemagick dpkg-dev tcl make gcc libc6-dev googletest xz-utils patch"
if [ "$TEST_ARCH" = i686 ]; then
    PKGS="$PKGS wine32:i386"
else
    PKGS="$PKGS gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix"
fi
missing=""
for p in $PKGS; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing="$missing $p"
done
if [ -n "$missing" ]; then
    say "installing:$missing"
    [ "$TEST_ARCH" = i686 ] && dpkg --add-architecture i386
    apt-get update -q >/dev/null
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing >/dev/null
fi
if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$'; then
    say "generating the zh_CN.UTF-8 locale"
    sed -i 's/^# *\(zh_CN.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' >> /etc/locale.gen
    locale-gen >/dev/null
fi

# --- target libraries -----------------------------------------------------
# One set per arch, from the same source packages and the same script; the key
# holds the arch, so the two never share a folder.
bash "$HERE/debsrc.sh"
srcver() { apt-cache showsrc --only-source "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -n 1; }
srcvers=$(for s in curl sqlite3 libjsoncpp pugixml boost1.81; do echo "$s $(srcver $s)"; done
          dpkg-query -W -f='${Version}' googletest libz-mingw-w64-dev)
toolchain_file() { [ "$1" = i686 ] && echo "$ROOT/cmake/toolchain-mingw32.cmake" ||
                       echo "$ROOT/cmake/toolchain-mingw64.cmake"; }
deps_dir() {
    local arch=$1 key
    key=$( { echo "$arch"
             sha256sum "$HERE/deps.sh" "$ROOT/cmake/toolchain-mingw-common.cmake" \
                 "$(toolchain_file "$arch")" | cut -d' ' -f1
             "$arch-w64-mingw32-g++-posix" --version | head -n 1
             echo "$srcvers"; } | sha256sum | cut -c1-16)
    echo "$CACHE/deps-$arch-$key"
}
ensure_deps() { # arch dir
    local arch=$1 dir=$2
    exec 9>"$dir.lock"
    flock 9
    if [ ! -f "$dir/.complete" ]; then
        say "building the $arch target libraries into $dir (about 2 minutes)"
        rm -rf "$dir"
        bash "$HERE/deps.sh" "$dir" "$dir.work" "$arch"
        rm -rf "$dir.work"
        date -u > "$dir/.complete"
    fi
    flock -u 9
}
DEPS=$(deps_dir i686)
TWIN_DEPS=""
[ "$TEST_ARCH" = x86_64 ] && TWIN_DEPS=$(deps_dir x86_64)
pids=()
ensure_deps i686 "$DEPS" & pids+=($!)
[ -n "$TWIN_DEPS" ] && { ensure_deps x86_64 "$TWIN_DEPS" & pids+=($!); }
for p in "${pids[@]}"; do wait "$p"; done

# --- Wine prefix ----------------------------------------------------------
# One prefix per test build folder (by its full path) and arch, so that runs in
# two folders never stop each other's wineserver. The twin builds inside the
# program's build folder.
build_path=$(cd "$ROOT" && realpath -m "${BUILD_DIR:-build}")
TEST_BUILD=$build_path
[ "$TEST_ARCH" = x86_64 ] && TEST_BUILD=$build_path/x86_64
if [ "$TEST_ARCH" = i686 ]; then WINEARCH=win32; else WINEARCH=win64; fi
export WINEARCH PATH="$HERE/wine-bin:$PATH"
PREFIX=${VARA_WINEPREFIX:-$CACHE/wine-$TEST_ARCH-$(basename "$build_path")-$(echo "$TEST_BUILD" | sha256sum | cut -c1-8)}
pkey=$( { sha256sum "$HERE/wineprefix.sh" "$HERE/wine-bin/wine"; echo "$WINEARCH"; } | sha256sum | cut -c1-16)
mkdir -p "$(dirname "$PREFIX")"
exec 8>"$PREFIX.lock"
flock 8
if [ "$(cat "$PREFIX/.vara-ready" 2>/dev/null)" != "$pkey" ]; then
    say "making the $WINEARCH Wine prefix $PREFIX"
    bash "$HERE/wineprefix.sh" "$PREFIX" "$CACHE"
    echo "$pkey" > "$PREFIX/.vara-ready"
fi
flock -u 8

cat > "$ENV_FILE" <<ENV
export VARA_TEST_ARCH='$TEST_ARCH'
export VARA_DEPS='$DEPS'
export VARA_TWIN_DEPS='$TWIN_DEPS'
export VARA_TEST_BUILD='$TEST_BUILD'
export PATH='$HERE/wine-bin':"\$PATH"
export WINEPREFIX='$PREFIX'
export WINEARCH=$WINEARCH
export WINEDEBUG=-all
export WINEDLLOVERRIDES='mscoree,mshtml='
export LC_ALL=zh_CN.UTF-8
export VARA_BROWSER_LOG='$PREFIX/browser.log'
ENV
