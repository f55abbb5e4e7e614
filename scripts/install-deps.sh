#!/usr/bin/env bash
# Installs the Debian packages Velmor needs. Idempotent, and quiet when everything is already there.
#
#   scripts/install-deps.sh build   what building the plug-ins, the tools and the Debian package needs
#                                   (./velmor demo, build and package)
#   scripts/install-deps.sh         that and everything the tests need besides (./velmor test and deps)
set -euo pipefail

# Building the plug-ins and the tools, rendering the demo, and making the Debian package.
build_packages=(
    build-essential cmake ninja-build pkg-config ccache git patch binutils
    juce-modules-source
    libpng-dev zlib1g-dev libfreetype-dev libfontconfig1-dev libexpat1-dev
    libasound2-dev libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev
    fonts-dejavu-core
    # The Debian package: its library dependencies, velmor-render's man page.
    dpkg-dev file help2man
)

# Only the tests.
test_packages=(
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    xvfb xauth x11-utils imagemagick
    lilv-utils sordi lv2-dev liblilv-dev
    ardour jackd2 python3 valgrind
    clang-14 libclang-rt-14-dev llvm-14 lld-14 clang-format-14
    # The Debian package's checks; jalv and a JACK client of the tests' own.
    man-db lintian appstream desktop-file-utils jalv libjack-jackd2-dev
    # The engine for 64-bit ARM, its tests run under emulation (scripts/arm64.sh).
    g++-aarch64-linux-gnu qemu-user
    # Velmor for 64-bit Windows, its tests run under Wine, and its installer (scripts/windows.sh).
    g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev wine wine64 nsis
)

case "${1:-all}" in
    build) packages=("${build_packages[@]}") ;;
    all) packages=("${build_packages[@]}" "${test_packages[@]}") ;;
    *) echo "usage: scripts/install-deps.sh [build|all]" >&2; exit 2 ;;
esac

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
