#!/usr/bin/env bash
# Renders the whole grid: every factory program at every rate (8 to 384 kHz), in both layouts, at
# every block size (1, 7, 64, 512, 4096), plus every program's tail at every rate. `./velmor test`
# runs a fixed sample of it (tests/reliability/RenderGrid.h). Uses the normal build directory.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${VELMOR_BUILD_DIR:-$root/build}"
jobs="${VELMOR_JOBS:-$(nproc)}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"

# The tests are switched on whatever the last command left (./velmor build leaves them off).
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMOR_BUILD_TESTS=ON >/dev/null
cmake --build "$build_dir" --parallel "$jobs" --target velmor_reliability_tests
"$build_dir/tests/reliability/velmor_reliability_tests" --full-grid --gtest_filter='AllRates/RenderGrid.*' "$@"
