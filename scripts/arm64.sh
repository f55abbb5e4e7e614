#!/usr/bin/env bash
# The engine on 64-bit ARM: cross-compiles the engine, its whole test suite (on each of its
# renders), the reference test and the differential fuzz corpus's replay for aarch64 Linux with
# Debian's cross compiler, GoogleTest built from Debian's sources for the target, and runs them with
# ctest under qemu-user. ./velmor test runs it.
#
#   scripts/arm64.sh [ctest arguments]     e.g. scripts/arm64.sh -R ReferenceTest
#
# The build directory is $VELMOR_BUILD_DIR/arm64 (default build/arm64).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${VELMOR_BUILD_DIR:-$root/build}/arm64"
jobs="${VELMOR_JOBS:-$(nproc)}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"

"$root/scripts/install-deps.sh"

cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" -DVELMOR_ENGINE_ONLY=ON -DVELMOR_WERROR=ON >/dev/null
cmake --build "$build_dir" --parallel "$jobs" --target velmor_test_targets
ctest --test-dir "$build_dir" --output-on-failure --parallel "$jobs" "$@"
