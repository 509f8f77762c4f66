#!/usr/bin/env bash
# Builds the target's third-party libraries from Debian's source packages.
# Usage: deps.sh PREFIX WORKDIR ARCH (i686 or x86_64). The caller owns locking and
# the completion marker.
set -euo pipefail
PREFIX=$1
WORK=$2
ARCH=$3
HERE=$(cd "$(dirname "$0")" && pwd)
case "$ARCH" in
i686) TC="$HERE/../cmake/toolchain-mingw32.cmake" ;;
x86_64) TC="$HERE/../cmake/toolchain-mingw64.cmake" ;;
*) echo "deps.sh: unknown arch $ARCH" >&2; exit 2 ;;
esac
TRIPLE=$ARCH-w64-mingw32
JOBS=$(nproc)
MINGW=/usr/$TRIPLE

rm -rf "$WORK" && mkdir -p "$WORK" "$PREFIX" && cd "$WORK"
apt-get source -q curl sqlite3 libjsoncpp pugixml boost1.81 >sources.log 2>&1 || {
    cat sources.log >&2; exit 1; }
srcdir() { find . -maxdepth 1 -type d -name "$1-*" | head -n 1; }

common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$TC" -DCMAKE_BUILD_TYPE=Release
        -DCMAKE_INSTALL_PREFIX="$PREFIX" -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF
        -DCMAKE_C_FLAGS="-D_WIN32_WINNT=0x0601" -DCMAKE_CXX_FLAGS="-D_WIN32_WINNT=0x0601")

build() { # name srcdir cmake-args...
    local name=$1 src=$2; shift 2
    echo "  building $name"
    cmake -S "$src" -B "b-$name" "${common[@]}" "$@" >"b-$name.log" 2>&1 &&
        cmake --build "b-$name" -j "$JOBS" >>"b-$name.log" 2>&1 &&
        cmake --install "b-$name" >>"b-$name.log" 2>&1 ||
        { tail -n 40 "b-$name.log" >&2; echo "failed: $name" >&2; return 1; }
}

sqlite() {
    echo "  building sqlite"
    local src; src=$(srcdir sqlite3)
    ( cd "$src" && mkdir -p amalg && cd amalg && ../configure >/dev/null && make sqlite3.c >/dev/null ) \
        >b-sqlite.log 2>&1 || { tail -n 40 b-sqlite.log >&2; return 1; }
    "$TRIPLE-gcc-posix" -O2 -DSQLITE_THREADSAFE=1 -D_WIN32_WINNT=0x0601 \
        -c "$src/amalg/sqlite3.c" -o sqlite3.o
    "$TRIPLE-ar" rcs "$PREFIX/lib/libsqlite3.a" sqlite3.o
    cp "$src/amalg/sqlite3.h" "$src/amalg/sqlite3ext.h" "$PREFIX/include/"
}

mkdir -p "$PREFIX/lib" "$PREFIX/include"
pids=()
build curl "$(srcdir curl)" -DBUILD_CURL_EXE=OFF -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF \
    -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DCURL_USE_LIBPSL=OFF -DUSE_LIBIDN2=OFF \
    -DUSE_WIN32_IDN=OFF -DUSE_NGHTTP2=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DCURL_USE_GSSAPI=OFF \
    -DENABLE_ARES=OFF -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON -DENABLE_MANUAL=OFF \
    -DCURL_ZLIB=ON -DZLIB_USE_STATIC_LIBS=ON -DZLIB_LIBRARY="$MINGW/lib/libz.a" \
    -DZLIB_INCLUDE_DIR="$MINGW/include" -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none & pids+=($!)
sqlite & pids+=($!)
build jsoncpp "$(srcdir libjsoncpp)" -DJSONCPP_WITH_TESTS=OFF -DJSONCPP_WITH_POST_BUILD_UNITTEST=OFF \
    -DBUILD_STATIC_LIBS=ON -DBUILD_OBJECT_LIBS=OFF -DJSONCPP_WITH_PKGCONFIG_SUPPORT=OFF & pids+=($!)
build pugixml "$(srcdir pugixml)" -DPUGIXML_BUILD_TESTS=OFF & pids+=($!)
build googletest /usr/src/googletest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON & pids+=($!)
build boost "$(srcdir boost1.81)" -DBOOST_INCLUDE_LIBRARIES=thread -DBOOST_INSTALL_LAYOUT=system \
    -DBOOST_ATOMIC_HAS_SYNCHRONIZATION_LIB=OFF & pids+=($!)
rc=0
for p in "${pids[@]}"; do wait "$p" || rc=1; done
exit $rc
