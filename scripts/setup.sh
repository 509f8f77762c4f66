#!/usr/bin/env bash
# Makes this machine ready to build and test: packages, the target's libraries
# (cached outside the repo) and the Wine prefix. Safe to run again: a second run
# only checks. Usage: setup.sh ENV_FILE  (writes the environment for the build).
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/.." && pwd)
ENV_FILE=${1:?usage: setup.sh ENV_FILE}
CACHE=${VARA_CACHE:-$HOME/.cache/vara}
mkdir -p "$CACHE"

say() { echo "setup: $*"; }

# --- packages -------------------------------------------------------------
PKGS="gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix mingw-w64-tools libz-mingw-w64-dev
wine wine32:i386 wine64 xvfb xauth fonts-wqy-microhei locales cmake ninja-build python3
imagemagick dpkg-dev tcl make gcc libc6-dev googletest xz-utils patch"
missing=""
for p in $PKGS; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing="$missing $p"
done
if [ -n "$missing" ]; then
    say "installing:$missing"
    dpkg --add-architecture i386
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
bash "$HERE/debsrc.sh"
srcver() { apt-cache showsrc --only-source "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -n 1; }
key=$( { sha256sum "$HERE/deps.sh" "$ROOT/cmake/toolchain-mingw32.cmake" | cut -d' ' -f1
         i686-w64-mingw32-g++-posix --version | head -n 1
         for s in curl sqlite3 libjsoncpp pugixml boost1.81; do echo "$s $(srcver $s)"; done
         dpkg-query -W -f='${Version}' googletest libz-mingw-w64-dev; } | sha256sum | cut -c1-16)
DEPS="$CACHE/deps-$key"
exec 9>"$CACHE/deps.lock"
flock 9
if [ ! -f "$DEPS/.complete" ]; then
    say "building the target libraries into $DEPS (about 2 minutes)"
    rm -rf "$DEPS"
    bash "$HERE/deps.sh" "$DEPS" "$CACHE/work-$key"
    rm -rf "$CACHE/work-$key"
    date -u > "$DEPS/.complete"
fi
flock -u 9

# --- Wine prefix ----------------------------------------------------------
# One prefix per build folder (by its full path), so that runs in two folders
# never stop each other's wineserver.
build_path=$(cd "$ROOT" && realpath -m "${BUILD_DIR:-build}")
PREFIX=${VARA_WINEPREFIX:-$CACHE/wine-$(basename "$build_path")-$(echo "$build_path" | sha256sum | cut -c1-8)}
pkey=$(sha256sum "$HERE/wineprefix.sh" | cut -c1-16)
mkdir -p "$(dirname "$PREFIX")"
exec 8>"$PREFIX.lock"
flock 8
if [ "$(cat "$PREFIX/.vara-ready" 2>/dev/null)" != "$pkey" ]; then
    say "making the Wine prefix $PREFIX"
    bash "$HERE/wineprefix.sh" "$PREFIX" "$CACHE"
    echo "$pkey" > "$PREFIX/.vara-ready"
fi
flock -u 8

cat > "$ENV_FILE" <<ENV
export VARA_DEPS='$DEPS'
export WINEPREFIX='$PREFIX'
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES='mscoree,mshtml='
export LC_ALL=zh_CN.UTF-8
export VARA_BROWSER_LOG='$PREFIX/browser.log'
ENV
