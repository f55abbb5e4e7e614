#!/usr/bin/env bash
# Velmor for 64-bit ARM Linux (a Raspberry Pi 4 or 5, any arm64 Debian), cross-built here with
# Debian's cross compiler against the arm64 libraries of Debian's multiarch packages
# (cmake/aarch64-linux-gnu.cmake) into $VELMOR_BUILD_DIR/arm64 (default build/arm64), and proved
# under qemu-user (scripts/run-arm64.sh).
#
#   scripts/arm64.sh build             the VST3, the LV2 (its description written by the arm64
#                                      plug-in under the emulator), the native LV2 (its description
#                                      written by the arm64 writer under the emulator), the
#                                      Standalone app and velmor-render
#   scripts/arm64.sh package           the Debian package, $VELMOR_BUILD_DIR/package/velmor_<version>_arm64.deb
#   scripts/arm64.sh test [ARGS]       builds those and the tests and runs them under the emulator with
#                                      ctest (ARGS go to ctest); the comparisons with x86-64 need the
#                                      build and package of `./velmor test` in $VELMOR_BUILD_DIR first
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
parent_build_dir="${VELMOR_BUILD_DIR:-$root/build}"
build_dir="$parent_build_dir/arm64"
jobs="${VELMOR_JOBS:-$(nproc)}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"

command="${1:-}"
[[ $# -gt 0 ]] && shift
case "$command" in
    build | package | test) ;;
    *) echo "usage: scripts/arm64.sh build|package|test [ctest arguments]" >&2; exit 2 ;;
esac

# The test build has the tests and fails on any warning in the project's code, as x86-64's does;
# building and packaging leave both out (and need none of the tests' packages).
tests=OFF
[[ "$command" == test ]] && tests=ON
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMOR_BUILD_TESTS="$tests" -DVELMOR_WERROR="$tests" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
    -DJUCE_DIR=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 \
    -DVELMOR_PACKAGE_DIR="$parent_build_dir/package" \
    -DVELMOR_X86_BUILD_DIR="$parent_build_dir" >/dev/null

case "$command" in
    build)
        cmake --build "$build_dir" --parallel "$jobs" --target Velmor_VST3 Velmor_LV2 VelmorPedal Velmor_Standalone velmor-render
        echo "arm64: $build_dir/Velmor_artefacts/Release/VST3/Velmor.vst3, .../LV2/Velmor.lv2, .../NativeLV2/velmor-pedal.lv2, .../Standalone/Velmor, tools/velmor-render" ;;
    package)
        cmake --build "$build_dir" --parallel "$jobs" --target velmor_package_contents
        # dpkg-shlibdeps works out the dependencies from the arm64 libraries.
        (cd "$build_dir" && DEB_HOST_ARCH=arm64 cpack --config CPackConfig.cmake >/dev/null)
        echo "arm64: $parent_build_dir/package/velmor_$(sed -n 's/^project(Velmor VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")_arm64.deb" ;;
    test)
        cmake --build "$build_dir" --parallel "$jobs" --target velmor_test_targets
        ctest --test-dir "$build_dir" --output-on-failure --parallel "$jobs" "$@" ;;
esac
