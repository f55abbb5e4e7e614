#!/usr/bin/env bash
# Counts the instructions Velmor's LV2 bundle executes per stereo frame, under callgrind (exact and
# repeatable, unlike times on a shared machine), through the same host and signal as bench/peers.sh.
# Prints, per block size, the host's call, the bundle's LV2 entry, the processor's processBlock, the
# render and the engine steps inside it.
# usage: bench/count.sh [--rate HZ] [--signal noise|silence|burst] [BLOCK...]   (default blocks: 16 32 256 512)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${VELMOR_BENCH_BUILD_DIR:-$root/build-bench}"
export CCACHE_BASEDIR="$root"

rate=48000; signal=noise; blocks=()
while [[ $# -gt 0 ]]; do
    case "$1" in
        --rate) rate="${2:?--rate needs a sample rate}"; shift 2 ;;
        --signal) signal="${2:?--signal needs noise, silence or burst}"; shift 2 ;;
        -*) echo "count: unknown option $1" >&2; exit 2 ;;
        *) [[ "$1" =~ ^[0-9]+$ && "$1" -ge 1 ]] || { echo "count: a block size is a whole number, not '$1'" >&2; exit 2; }
           blocks+=("$1"); shift ;;
    esac
done
[[ ${#blocks[@]} -gt 0 ]] || blocks=(16 32 256 512)

"$root/scripts/install-deps.sh"
if ! command -v valgrind >/dev/null; then
    sudo=(); [[ $(id -u) -eq 0 ]] || sudo=(sudo)
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends valgrind >/dev/null
fi

cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMOR_BUILD_BENCH=ON -DVELMOR_BUILD_TESTS=OFF >/dev/null
cmake --build "$build_dir" --target velmor-peer-bench Velmor_LV2 >/dev/null

out="$(mktemp)"
trap 'rm -f "$out"' EXIT
seconds=1
echo "# instructions per stereo frame, $rate Hz, $signal, callgrind"
printf '| %6s | %10s | %10s | %12s | %8s | %12s |\n' block "host call" "LV2 run" processBlock render "engine steps"
printf '|%s|%s|%s|%s|%s|%s|\n' -------- ------------ ------------ -------------- ---------- --------------
for block in "${blocks[@]}"; do
    valgrind --tool=callgrind --callgrind-out-file="$out" "$build_dir/bench/peers/velmor-peer-bench" \
        --rounds 1 --seconds "$seconds" --rate "$rate" --block "$block" --signal "$signal" \
        "$build_dir/Velmor_artefacts/Release/LV2/Velmor.lv2" >/dev/null 2>&1
    # A warm-up round and one measured round, each of whole blocks.
    frames=$(( (seconds * rate / block) * block * 2 ))
    callgrind_annotate --inclusive=yes "$out" 2>/dev/null | awk -v frames="$frames" -v block="$block" '
        function count(pattern) { for (i = 1; i <= n; ++i) if (index(lines[i], pattern)) { split(lines[i], f, " "); gsub(",", "", f[1]); return f[1] / frames } return 0 }
        { lines[++n] = $0 }
        END {
            # The engine steps have no entry of their own where the compiler inlined them.
            steps = count("runEngineSteps(")
            shown = (steps > 0) ? sprintf("%.1f", steps) : "-"
            printf "| %6d | %10.1f | %10.1f | %12.1f | %8.1f | %12s |\n", block,
                count("LV2AudioPluginInstance::processBlock("), count("LV2PluginInstance::run("),
                count("DovrasenAudioProcessor::processBlock("), count("AlgorithmT<2>::render("), shown
        }'
done
