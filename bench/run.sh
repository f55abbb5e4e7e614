#!/usr/bin/env bash
# Builds the engine benchmark (Release, a build directory of its own, ccache) and prints
# nanoseconds per stereo frame as tables: family × host rate × block size.
#
#   bench/run.sh [benchmark arguments]             the engine of this tree
#   bench/run.sh --path sse2|portable [arguments]  the same, restricted to one code path of the
#                                                  render (the baseline compilation without the
#                                                  AVX2 one, or the plain loops)
#   bench/run.sh --baseline REV [arguments]        the engine of commit REV (git archive), measured
#                                                  with this tree's EngineBlock benchmark
#
# e.g. bench/run.sh --benchmark_filter='/rate:48000/' --benchmark_repetitions=5
# With repetitions each cell is the fastest repetition (VELMOR_BENCH_STATISTIC=median for medians).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${VELMOR_BENCH_BUILD_DIR:-/tmp/build-velmor-bench}"
source_dir="$root"
target=velmor_engine_bench
extra_flags=()

case "${1:-}" in
    --path)
        [[ "${2:-}" == sse2 || "${2:-}" == portable ]] || { echo "run.sh: --path takes sse2 or portable" >&2; exit 2; }
        target="velmor_engine_bench_$2"
        shift 2
        ;;
    --baseline)
        [[ $# -ge 2 ]] || { echo "run.sh: --baseline needs a commit" >&2; exit 2; }
        git -C "$root" rev-parse --verify --quiet "$2^{commit}" >/dev/null \
            || { echo "run.sh: no commit '$2'" >&2; exit 2; }
        # A fixed place for the sources, so that the build directory can be reused.
        source_dir="$build_dir-baseline-source"
        build_dir="$build_dir-baseline"
        rm -rf "$source_dir"
        mkdir -p "$source_dir"
        # Extracted files get the time of extraction (-m), not the commit's: with the commit's, an
        # older commit's sources look older than the objects of an earlier run and are not rebuilt.
        git -C "$root" archive "$2" | tar -x -m -C "$source_dir"
        rm -rf "$source_dir/bench"
        cp -R "$root/bench" "$source_dir/bench"
        extra_flags=(-DCMAKE_CXX_FLAGS=-DVELMOR_BENCH_BASELINE)
        shift 2
        ;;
esac

json="$(mktemp)"
trap 'rm -f "$json"' EXIT

export CCACHE_BASEDIR="$source_dir"
cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVELMOR_ENGINE_ONLY=ON -DVELMOR_BUILD_TESTS=OFF -DVELMOR_BUILD_BENCH=ON "${extra_flags[@]}" >/dev/null
cmake --build "$build_dir" --parallel 2 --target "$target" >/dev/null
"$build_dir/bench/$target" --benchmark_format=json "$@" >"$json"

python3 - "$json" <<'PY'
import json, os, sys

report = json.load(open(sys.argv[1]))
rows = {}
blocks, derivation = set(), []
# With --benchmark_repetitions, the fastest repetition stands for each case (interference on a
# shared machine only adds time); set VELMOR_BENCH_STATISTIC=median for the median instead.
statistic = os.environ.get("VELMOR_BENCH_STATISTIC", "min")
repeated = any(b.get("run_type") == "aggregate" for b in report["benchmarks"])
for b in report["benchmarks"]:
    if repeated and b.get("aggregate_name") != statistic:
        continue
    name = b["run_name"] if "run_name" in b else b["name"]
    parts = dict(p.split(":", 1) for p in name.split("/")[1:] if ":" in p)
    if name.startswith("Engine"):
        kind = name.split("/")[0]
        key = (kind, int(parts["family"]), int(parts["rate"]))
        block = int(parts["block"])
        blocks.add(block)
        rows.setdefault(key, {})[block] = b["ns_per_frame"]
    elif name.startswith("PacketDerivation/"):
        derivation.append((int(parts["family"]), b["cpu_time"], b["time_unit"]))

blocks = sorted(blocks)
titles = {
    "EngineBlock": "ns per stereo frame: record, derive + apply, render (the block frame as it is)",
    "EngineBlockReusingPacket": "ns per stereo frame: record, applyParameters (derivation reused), render",
    "EngineSilenceAfterTail": "ns per stereo frame, as EngineBlockReusingPacket but silence after one second of noise (idle cost)",
}
for kind in sorted({k[0] for k in rows}):
    print(titles.get(kind, kind))
    print("family   rate  " + "".join(f"{n:>9}" for n in blocks))
    for (k, family, rate), values in sorted(rows.items()):
        if k != kind:
            continue
        cells = "".join(f"{values[n]:9.2f}" if n in values else f"{'-':>9}" for n in blocks)
        print(f"{family:>6} {rate:>6}  {cells}")
    print()
for family, t, unit in derivation:
    print(f"packet derivation, family {family}: {t:.1f} {unit} per call")
PY
