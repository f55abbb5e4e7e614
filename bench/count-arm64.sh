#!/usr/bin/env bash
# Counts the instructions the engine's render executes per stereo frame on 64-bit ARM: the render
# cross-built for aarch64 (cmake/aarch64-linux-gnu.cmake) runs under qemu-user with its translation
# blocks logged (-d in_asm,exec,nochain), and bench/qemu-count.py adds up each block's instructions
# times its runs. The driver (bench/RenderCount.cpp: the default record at the rate, noise, denormals
# flushed, the engine prepared once and a block rendered after block) runs twice, with and without the
# render; the difference over the frames is the render's count, start-up and input excluded.
# usage: bench/count-arm64.sh [--rate HZ] [--seconds S] [--path auto|portable|reference] [BLOCK...]
#        (default: 48000 Hz, 0.5 s, the engine's own render (NEON), blocks 16 32 256 512)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${VELMOR_BENCH_BUILD_DIR:-/tmp/build-velmor-bench}-arm64"
export CCACHE_BASEDIR="$root"

rate=48000; seconds=0.5; target=velmor_render_count; blocks=()
while [[ $# -gt 0 ]]; do
    case "$1" in
        --rate) rate="${2:?--rate needs a sample rate}"; shift 2 ;;
        --seconds) seconds="${2:?--seconds needs a duration}"; shift 2 ;;
        --path)
            case "${2:-}" in
                auto) target=velmor_render_count ;;
                portable) target=velmor_render_count_portable ;;
                reference) target=velmor_render_count_reference_render ;;
                *) echo "count-arm64: --path takes auto, portable or reference" >&2; exit 2 ;;
            esac
            shift 2 ;;
        -*) echo "count-arm64: unknown option $1" >&2; exit 2 ;;
        *) [[ "$1" =~ ^[0-9]+$ && "$1" -ge 1 ]] || { echo "count-arm64: a block size is a whole number, not '$1'" >&2; exit 2; }
           blocks+=("$1"); shift ;;
    esac
done
[[ "$rate" =~ ^[0-9]+$ ]] || { echo "count-arm64: the rate is a whole number of hertz, not '$rate'" >&2; exit 2; }
[[ "$seconds" =~ ^[0-9]*\.?[0-9]+$ ]] || { echo "count-arm64: the duration is a number of seconds, not '$seconds'" >&2; exit 2; }
[[ ${#blocks[@]} -gt 0 ]] || blocks=(16 32 256 512)

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
    -DVELMOR_ENGINE_ONLY=ON -DVELMOR_BUILD_TESTS=OFF -DVELMOR_BUILD_BENCH=ON >/dev/null
cmake --build "$build_dir" --target "$target" >/dev/null

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
# The instructions of one run of the driver.
instructions() {
    qemu-aarch64 -L /usr/aarch64-linux-gnu -d in_asm,exec,nochain -D "$log" "$build_dir/bench/$target" "$@" >/dev/null
    "$root/bench/qemu-count.py" "$log"
}
echo "# instructions per stereo frame in the render, aarch64 under qemu, $rate Hz, ${seconds} s of noise, $target"
printf '| %6s | %8s |\n' block render
printf '|%s|%s|\n' -------- ----------
for block in "${blocks[@]}"; do
    frames=$(qemu-aarch64 -L /usr/aarch64-linux-gnu "$build_dir/bench/$target" "$block" "$rate" "$seconds")
    with=$(instructions "$block" "$rate" "$seconds")
    without=$(instructions "$block" "$rate" "$seconds" --without-render)
    awk -v block="$block" -v with="$with" -v without="$without" -v frames="$frames" \
        'BEGIN { printf "| %6d | %8.1f |\n", block, (with - without) / frames }'
done
