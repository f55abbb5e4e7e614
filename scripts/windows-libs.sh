#!/usr/bin/env bash
# The libraries the framework and the state reader take from the system, cross-built for 64-bit
# Windows as static libraries: libpng, libjpeg-turbo and expat from Debian's source packages (zlib
# is Debian's libz-mingw-w64-dev). apt fetches the sources with a configuration of its own (a
# deb-src list, lists and cache in the output folder), so the system's apt set-up is not touched;
# apt checks them against Debian's signed indexes.
#
#   scripts/windows-libs.sh [FOLDER]     (default $VELMOR_BUILD_DIR/windows-libs, build/windows-libs)
#
# The libraries land in FOLDER/prefix. A second run finds them there and builds nothing, unless
# this script or the toolchain file changed since.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:-${VELMOR_BUILD_DIR:-$root/build}/windows-libs}"
jobs="${VELMOR_JOBS:-$(nproc)}"
toolchain="$root/cmake/x86_64-w64-mingw32.cmake"
prefix="$out/prefix"
stamp="$out/built-by.txt"
recipe="$(sha256sum "${BASH_SOURCE[0]}" "$toolchain" | awk '{print $1}' | tr '\n' ' ')"

if [[ -f "$stamp" && "$(cat "$stamp")" == "$recipe" ]]; then
    exit 0
fi

fail() { echo "windows-libs: $*" >&2; exit 1; }
for tool in x86_64-w64-mingw32-gcc-posix dpkg-source cmake; do
    command -v "$tool" >/dev/null || fail "$tool not found (./velmor deps installs it)"
done
[[ -f /usr/x86_64-w64-mingw32/lib/libz.a ]] || fail "no MinGW zlib (Debian package libz-mingw-w64-dev)"

rm -rf "$out"
mkdir -p "$out/apt/lists/partial" "$out/apt/cache/archives/partial" "$out/src" "$prefix"

# Debian's own archive, as the system's sources name it, for source packages.
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
cat >"$out/apt/sources.list" <<SOURCES
deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm main
SOURCES
apt_options=(-o "Dir::Etc::sourcelist=$out/apt/sources.list" -o "Dir::Etc::sourceparts=-"
    -o "Dir::State::Lists=$out/apt/lists" -o "Dir::Cache=$out/apt/cache" -o "APT::Sandbox::User=root")
apt-get "${apt_options[@]}" update -qq >/dev/null || fail "apt could not read Debian's source indexes"
(cd "$out/src" && apt-get "${apt_options[@]}" source -qq libpng1.6 libjpeg-turbo expat >"$out/apt/source.log" 2>&1) \
    || { cat "$out/apt/source.log" >&2; fail "apt could not fetch the sources"; }

source_folder() {
    local folder
    folder=$(find "$out/src" -maxdepth 1 -mindepth 1 -type d -name "$1-*" | head -n 1)
    [[ -n "$folder" ]] || fail "no unpacked source for $1"
    echo "$folder"
}

# Configures one CMake project for Windows, to be installed into the prefix; `build_and_install` builds and
# installs it.
configure() {
    local name=$1 source=$2
    shift 2
    cmake -S "$source" -B "$out/build/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVELMOR_WINDOWS_LIBS="$prefix" \
        -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >"$out/build-$name.log" 2>&1 \
        || { tail -n 30 "$out/build-$name.log" >&2; fail "$name did not configure (the whole log: $out/build-$name.log)"; }
}
build_and_install() {
    local name=$1
    cmake --build "$out/build/$name" --parallel "$jobs" --target install >>"$out/build-$name.log" 2>&1 \
        || { tail -n 30 "$out/build-$name.log" >&2; fail "$name did not build (the whole log: $out/build-$name.log)"; }
}
build() {
    configure "$@"
    build_and_install "$1"
}

build libpng "$(source_folder libpng1.6)" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include

# No SIMD: it would need an assembler the build does not otherwise use, and the framework decodes
# one small image.
jpeg_source="$(source_folder libjpeg-turbo)"
build libjpeg "$jpeg_source" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF
# The framework's loader includes jpegint.h, which the library does not install, and needs the
# `boolean` type whether or not Windows' own headers defined it first.
cp "$jpeg_source/jpegint.h" "$prefix/include/"
sed -i 's/^#ifndef __RPCNDR_H__ .*$/#if 1/' "$prefix/include/jconfig.h"
! grep -q "__RPCNDR_H__" "$prefix/include/jconfig.h" || fail "jconfig.h no longer guards boolean as expected"

# Debian's patch to expat tests `#if XML_DTD == 1`, and the CMake build defines XML_DTD empty.
configure expat "$(source_folder expat)/expat" -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
    -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_FUZZERS=OFF -DEXPAT_DTD=ON
sed -i 's/^#define XML_DTD$/#define XML_DTD 1/' "$out/build/expat/expat_config.h"
grep -q "^#define XML_DTD 1$" "$out/build/expat/expat_config.h" || fail "expat_config.h no longer defines XML_DTD as expected"
build_and_install expat

echo "$recipe" >"$stamp"
echo "windows-libs: libpng, libjpeg-turbo and expat for Windows in $prefix"
