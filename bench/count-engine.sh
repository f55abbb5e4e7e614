#!/usr/bin/env bash
# Counts the instructions the engine's render executes per stereo frame, under callgrind, without
# the plug-in around it: the default record at the rate, noise, blocks of each size, as the block
# frame drives it (bench/RenderCount.cpp). Unlike bench/count.sh (the LV2 bundle, the AVX2 render
# where the CPU has it) it measures any of the engine's renders.
# usage: bench/count-engine.sh [--rate HZ] [--path auto|sse2|portable|reference] [BLOCK...]
#        (default: 48000 Hz, the render the machine picks, blocks 16 32 256 512)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${VELMOR_BENCH_BUILD_DIR:-/tmp/build-velmor-bench}"
export CCACHE_BASEDIR="$root"

rate=48000; target=velmor_render_count; blocks=()
while [[ $# -gt 0 ]]; do
    case "$1" in
        --rate) rate="${2:?--rate needs a sample rate}"; shift 2 ;;
        --path)
            case "${2:-}" in
                auto) target=velmor_render_count ;;
                sse2|portable) target="velmor_render_count_$2" ;;
                reference) target=velmor_render_count_reference_render ;;
                *) echo "count-engine: --path takes auto, sse2, portable or reference" >&2; exit 2 ;;
            esac
            shift 2 ;;
        -*) echo "count-engine: unknown option $1" >&2; exit 2 ;;
        *) [[ "$1" =~ ^[0-9]+$ && "$1" -ge 1 ]] || { echo "count-engine: a block size is a whole number, not '$1'" >&2; exit 2; }
           blocks+=("$1"); shift ;;
    esac
done
[[ "$rate" =~ ^[0-9]+$ ]] || { echo "count-engine: the rate is a whole number of hertz, not '$rate'" >&2; exit 2; }
[[ ${#blocks[@]} -gt 0 ]] || blocks=(16 32 256 512)

"$root/scripts/install-deps.sh"
if ! command -v valgrind >/dev/null; then
    sudo=(); [[ $(id -u) -eq 0 ]] || sudo=(sudo)
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends valgrind >/dev/null
fi

cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVELMOR_ENGINE_ONLY=ON -DVELMOR_BUILD_TESTS=OFF -DVELMOR_BUILD_BENCH=ON >/dev/null
cmake --build "$build_dir" --target "$target" >/dev/null

out="$(mktemp)"
trap 'rm -f "$out"' EXIT
echo "# instructions per stereo frame in the render, $rate Hz, noise, $target, callgrind"
printf '| %6s | %8s |\n' block render
printf '|%s|%s|\n' -------- ----------
for block in "${blocks[@]}"; do
    frames=$(valgrind --tool=callgrind --callgrind-out-file="$out" "$build_dir/bench/$target" "$block" "$rate" 2>/dev/null)
    callgrind_annotate --inclusive=yes "$out" 2>/dev/null | awk -v frames="$frames" -v block="$block" '
        index($0, "AlgorithmT<2>::render(") { split($0, f, " "); gsub(",", "", f[1]); printf "| %6d | %8.1f |\n", block, f[1] / frames; exit }'
done
