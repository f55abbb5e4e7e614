#!/usr/bin/env bash
# Installs the Debian packages Velmor needs. Idempotent, and quiet when everything is already there.
#
#   scripts/install-deps.sh build   what building the plug-ins, the tools and the Debian package needs
#                                   (./velmor demo, build and package)
#   scripts/install-deps.sh arm64   that and what the cross build for 64-bit ARM needs (./velmor
#                                   package --arm64): the cross compiler, the emulator, and the
#                                   framework's libraries for arm64 from Debian's multiarch packages
#   scripts/install-deps.sh         all of that and everything the tests need besides (./velmor test
#                                   and deps)
set -euo pipefail

# Building the plug-ins and the tools, rendering the demo, and making the Debian package.
build_packages=(
    build-essential cmake ninja-build pkg-config ccache git patch binutils
    juce-modules-source
    libpng-dev zlib1g-dev libfreetype-dev libfontconfig1-dev libexpat1-dev
    libasound2-dev libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev
    # The Standalone app's JACK support: the header at build time (libjack is opened at run time).
    libjack-jackd2-dev
    # The native LV2: LV2's C headers.
    lv2-dev
    fonts-dejavu-core
    # The Debian package: its library dependencies, velmor-render's man page.
    dpkg-dev file help2man
)

# The cross build for 64-bit ARM: the compiler, the emulator that runs its programs (the LV2
# description step and velmor-render's man page among them), and the libraries the framework
# builds against, for arm64. Debian's multiarch wants them at the same version as the amd64 ones,
# so installing them may upgrade those.
arm64_packages=(
    crossbuild-essential-arm64 qemu-user
    libpng-dev:arm64 libjpeg-dev:arm64 zlib1g-dev:arm64 libfreetype-dev:arm64 libfontconfig1-dev:arm64
    libexpat1-dev:arm64 libasound2-dev:arm64 libjack-jackd2-dev:arm64 libx11-dev:arm64 libxext-dev:arm64
    libxinerama-dev:arm64 libxrandr-dev:arm64 libxcursor-dev:arm64
)

# Only the tests.
test_packages=(
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    xvfb xauth x11-utils imagemagick
    lilv-utils sordi liblilv-dev
    # The native LV2's web interface for MOD, rendered headless (its test, scripts/modgui-pictures.sh).
    chromium
    ardour jackd2 python3 valgrind
    clang-14 libclang-rt-14-dev llvm-14 lld-14 clang-format-14
    # The Debian package's checks; jalv and a JACK client of the tests' own.
    man-db lintian appstream desktop-file-utils jalv libjack-jackd2-dev
    # GoogleTest's sources, built for the arm64 tests, and our own LV2 host for arm64; the libraries
    # of lilv-utils' arm64 lv2apply, which the arm64 tests fetch and run under qemu.
    googletest liblilv-dev:arm64 libsndfile1:arm64
    # Velmor for 64-bit Windows, its tests run under Wine, and its installer (scripts/windows.sh).
    g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev wine wine64 nsis
)

case "${1:-all}" in
    build) packages=("${build_packages[@]}") ;;
    arm64) packages=("${build_packages[@]}" "${arm64_packages[@]}") ;;
    all) packages=("${build_packages[@]}" "${arm64_packages[@]}" "${test_packages[@]}") ;;
    *) echo "usage: scripts/install-deps.sh [build|arm64|all]" >&2; exit 2 ;;
esac

# A package is installed for this machine's architecture (or for all); one named with an
# architecture (libx11-dev:arm64), for that one. With arm64 added, a plain name may stand for both.
native=$(dpkg --print-architecture)
installed() {
    local package=$1
    if [[ "$package" == *:* ]]; then
        [[ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)" == "install ok installed" ]]
    else
        dpkg-query -W -f='${Status} ${Architecture}\n' "$package" 2>/dev/null | grep -qE "^install ok installed ($native|all)\$"
    fi
}

missing=()
for package in "${packages[@]}"; do
    installed "$package" || missing+=("$package")
done

[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || { echo "install-deps: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
    sudo=(sudo)
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# The arm64 packages come from Debian's archive for that architecture, once it is added.
if [[ " ${missing[*]}" == *":arm64"* ]] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
    "${sudo[@]}" dpkg --add-architecture arm64
fi
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
