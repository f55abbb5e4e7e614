#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Idempotent, and quiet when
# everything is already there.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache git
    juce-modules-source
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    libpng-dev zlib1g-dev libfreetype-dev libfontconfig1-dev libexpat1-dev
    libasound2-dev libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev
    fonts-dejavu-core
    xvfb xauth x11-utils imagemagick
    lilv-utils sordi lv2-dev binutils
    ardour jackd2 python3 valgrind
    clang-14 libclang-rt-14-dev llvm-14 lld-14 clang-format-14
    # The Debian package and its checks; jalv and a JACK client of the tests' own.
    dpkg-dev file help2man man-db lintian appstream desktop-file-utils jalv libjack-jackd2-dev
    # The engine for 64-bit ARM, its tests run under emulation (scripts/arm64.sh).
    g++-aarch64-linux-gnu qemu-user
    # Velmor for 64-bit Windows, its tests run under Wine, and its installer (scripts/windows.sh).
    g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev wine wine64 nsis
)

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || { echo "install-deps: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
    sudo=(sudo)
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
