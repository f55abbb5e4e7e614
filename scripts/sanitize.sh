#!/usr/bin/env bash
# Builds the whole test suite with sanitizers (clang-14, ccache, a build directory of its own) and
# runs it with ctest. Any sanitizer report fails the run, and so does a compiler warning in the
# project's code.
#
#   scripts/sanitize.sh asan   AddressSanitizer + UndefinedBehaviorSanitizer, plus the fuzz targets
#                              (tests/fuzz), each fuzzed for VELMOR_FUZZ_SECONDS (30) under ctest
#                              (scripts/fuzz-long.sh runs them for longer)
#   scripts/sanitize.sh tsan   ThreadSanitizer
#
# The build directory is $VELMOR_BUILD_DIR/asan or /tsan (default build/asan, build/tsan). Extra
# arguments go to ctest, e.g. scripts/sanitize.sh tsan -R Threads
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
kind="${1:-}"
[[ $# -gt 0 ]] && shift

case "$kind" in
    asan) sanitize=address; fuzz=ON ;;
    tsan) sanitize=thread; fuzz=OFF ;;
    *) echo "usage: scripts/sanitize.sh asan|tsan [ctest arguments]" >&2; exit 2 ;;
esac

for tool in clang-14 clang++-14; do
    command -v "$tool" >/dev/null || { echo "sanitize: $tool not found (./velmor deps installs it)" >&2; exit 1; }
done

build_dir="${VELMOR_BUILD_DIR:-$root/build}/$kind"
jobs="${VELMOR_JOBS:-$(nproc)}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
# The compile-time ignorelist changes objects without changing a command line.
export CCACHE_EXTRAFILES="$root/tests/reliability/sanitizer-suppressions/ubsan-ignorelist.txt"

CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVELMOR_SANITIZE="$sanitize" -DVELMOR_FUZZ="$fuzz" -DVELMOR_FUZZ_SECONDS="${VELMOR_FUZZ_SECONDS:-30}" \
    -DVELMOR_WERROR=ON >/dev/null
cmake --build "$build_dir" --parallel "$jobs" --target velmor_test_targets

symbolizer="$(command -v llvm-symbolizer-14 || true)"
suppressions="$root/tests/reliability/sanitizer-suppressions"

# Stop at the first report, with a symbolised stack.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1${symbolizer:+:external_symbolizer_path=$symbolizer}"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1:report_error_type=1${symbolizer:+:external_symbolizer_path=$symbolizer}"
export LSAN_OPTIONS="suppressions=$suppressions/lsan.txt:print_suppressions=0"
export TSAN_OPTIONS="halt_on_error=1:abort_on_error=1:second_deadlock_stack=1:suppressions=$suppressions/tsan.txt:print_suppressions=0${symbolizer:+:external_symbolizer_path=$symbolizer}"

ctest --test-dir "$build_dir" --output-on-failure --parallel "$jobs" "$@"
