#!/usr/bin/env bash
# Builds the engine benchmark (Release, a build directory of its own, ccache) and prints
# nanoseconds per stereo frame as tables: family × host rate × block size.
#
#   bench/run.sh [benchmark arguments]             the engine of this tree
#   bench/run.sh --path sse2|portable|reference [arguments]
#                                                  the same with one of its other renders: the
#                                                  baseline compilation without the AVX2 one, the
#                                                  scalar lanes, or the reference render
#   bench/run.sh --baseline REV [arguments]        the engine of commit REV (git archive), measured
#                                                  with this tree's EngineBlock benchmark
#   bench/run.sh --against REV [--rounds N] [arguments]
#                                                  REV's engine and this tree's, each with this
#                                                  tree's benchmark, run in turns (which goes first
#                                                  alternates) for N rounds (default 3) in one go:
#                                                  every round's cells, then
#                                                  each cell's median and fastest over the rounds
#                                                  and the ratios
#
# e.g. bench/run.sh --benchmark_filter='/rate:48000/' --benchmark_repetitions=5
# With repetitions each cell is the fastest repetition (VELMOR_BENCH_STATISTIC=median for medians).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${VELMOR_BENCH_BUILD_DIR:-/tmp/build-velmor-bench}"
source_dir="$root"
target=velmor_engine_bench
extra_flags=()
against=""
rounds=3

# REV's engine with this tree's benchmark, in a source and a build directory of their own. An
# engine from before the packet was kept between blocks gets the benchmark's EngineBlock alone.
prepare_other() { # REV NAME
    git -C "$root" rev-parse --verify --quiet "$1^{commit}" >/dev/null \
        || { echo "run.sh: no commit '$1'" >&2; exit 2; }
    # A fixed place for the sources, so that the build directory can be reused.
    other_source="$build_dir-$2-source"
    other_build="$build_dir-$2"
    rm -rf "$other_source"
    mkdir -p "$other_source"
    # Extracted files get the time of extraction (-m), not the commit's: with the commit's, an
    # older commit's sources look older than the objects of an earlier run and are not rebuilt.
    git -C "$root" archive "$1" | tar -x -m -C "$other_source"
    rm -rf "$other_source/bench"
    cp -R "$root/bench" "$other_source/bench"
    other_flags=()
    # An engine from before its interface is driven through its fields.
    grep -q setParameters "$other_source/source/engine/ReverbEngine.h" \
        || other_flags=(-DCMAKE_CXX_FLAGS=-DVELMOR_BENCH_FIELDS)
}

case "${1:-}" in
    --path)
        case "${2:-}" in
            sse2|portable) target="velmor_engine_bench_$2" ;;
            reference) target=velmor_engine_bench_reference_render ;;
            *) echo "run.sh: --path takes sse2, portable or reference" >&2; exit 2 ;;
        esac
        shift 2
        ;;
    --baseline)
        [[ $# -ge 2 ]] || { echo "run.sh: --baseline needs a commit" >&2; exit 2; }
        prepare_other "$2" baseline
        source_dir="$other_source"
        build_dir="$other_build"
        extra_flags=("${other_flags[@]}")
        shift 2
        ;;
    --against)
        [[ $# -ge 2 ]] || { echo "run.sh: --against needs a commit" >&2; exit 2; }
        against="$2"
        shift 2
        if [[ "${1:-}" == --rounds ]]; then
            [[ "${2:-}" =~ ^[1-9][0-9]*$ ]] || { echo "run.sh: --rounds takes a whole number of rounds" >&2; exit 2; }
            rounds="$2"
            shift 2
        fi
        prepare_other "$against" against
        ;;
esac

build() { # SOURCE BUILD [cmake arguments]
    local source="$1" build="$2"
    shift 2
    CCACHE_BASEDIR="$source" cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DVELMOR_ENGINE_ONLY=ON -DVELMOR_BUILD_TESTS=OFF -DVELMOR_BUILD_BENCH=ON "$@" >/dev/null
    CCACHE_BASEDIR="$source" cmake --build "$build" --parallel 2 --target "$target" >/dev/null
}

json="$(mktemp -d)"
trap 'rm -rf "$json"' EXIT

if [[ -z "$against" ]]; then
    build "$source_dir" "$build_dir" "${extra_flags[@]}"
    "$build_dir/bench/$target" --benchmark_format=json "$@" >"$json/this.json"
    results=("this=$json/this.json")
else
    build "$other_source" "$other_build" "${other_flags[@]}"
    build "$source_dir" "$build_dir"
    results=()
    # The two in turns, the first of each round alternating, so that neither always runs first.
    for ((round = 1; round <= rounds; ++round)); do
        if ((round % 2 == 1)); then
            "$other_build/bench/$target" --benchmark_format=json "$@" >"$json/other-$round.json"
            "$build_dir/bench/$target" --benchmark_format=json "$@" >"$json/this-$round.json"
        else
            "$build_dir/bench/$target" --benchmark_format=json "$@" >"$json/this-$round.json"
            "$other_build/bench/$target" --benchmark_format=json "$@" >"$json/other-$round.json"
        fi
        results+=("$against #$round=$json/other-$round.json" "this tree #$round=$json/this-$round.json")
    done
fi

python3 - "${results[@]}" <<'PY'
import json, os, statistics, sys

# With --benchmark_repetitions, the fastest repetition stands for each case (interference on a
# shared machine only adds time); set VELMOR_BENCH_STATISTIC=median for the median instead.
statistic = os.environ.get("VELMOR_BENCH_STATISTIC", "min")
titles = {
    "EngineBlock": "ns per stereo frame: record, derive + apply, render (the block frame as it is)",
    "EngineBlockReusingPacket": "ns per stereo frame: render with the packet in force (nothing changed)",
    "EngineSilenceAfterTail": "ns per stereo frame, as EngineBlockReusingPacket but silence after one second of noise (idle cost)",
}

def read(path):
    report = json.load(open(path))
    cells, derivation = {}, []
    repeated = any(b.get("run_type") == "aggregate" for b in report["benchmarks"])
    for b in report["benchmarks"]:
        if repeated and b.get("aggregate_name") != statistic:
            continue
        name = b["run_name"] if "run_name" in b else b["name"]
        parts = dict(p.split(":", 1) for p in name.split("/")[1:] if ":" in p)
        if name.startswith("Engine"):
            cells[(name.split("/")[0], int(parts["family"]), int(parts["rate"]), int(parts["block"]))] = b["ns_per_frame"]
        elif name.startswith("PacketDerivation/"):
            derivation.append((int(parts["family"]), b["cpu_time"], b["time_unit"]))
    return cells, derivation

def table(cells, format_cell, heading=""):
    blocks = sorted({k[3] for k in cells})
    for kind in sorted({k[0] for k in cells}):
        print(heading + titles.get(kind, kind))
        print("family   rate  " + "".join(f"{n:>{width}}" for n in blocks))
        for family, rate in sorted({(k[1], k[2]) for k in cells if k[0] == kind}):
            row = "".join(format_cell(cells.get((kind, family, rate, n))) for n in blocks)
            print(f"{family:>6} {rate:>6}  {row}")
        print()

results = [(label, read(path)) for label, path in (a.split("=", 1) for a in sys.argv[1:])]
if len(results) == 1:
    width = 9
    cells, derivation = results[0][1]
    table(cells, lambda v: f"{v:9.2f}" if v is not None else f"{'-':>9}")
    for family, t, unit in derivation:
        print(f"packet derivation, family {family}: {t:.1f} {unit} per call")
else:
    width = 9
    for label, (cells, _) in results:
        table(cells, lambda v: f"{v:9.2f}" if v is not None else f"{'-':>9}", f"[{label}] ")
    # Each cell over the rounds, the other commit's -> this tree's, and this tree's time as a share
    # of the other's: the medians, and the fastest rounds (interference only ever adds time).
    other = [cells for label, (cells, _) in results[0::2]]
    this = [cells for label, (cells, _) in results[1::2]]
    against = results[0][0].split(" #")[0]
    width = 25
    for name, pick in (("Medians", statistics.median), ("Fastest", min)):
        summary = {}
        for key in other[0]:
            summary[key] = (pick([c[key] for c in other if key in c]), pick([c[key] for c in this if key in c]))
        print(f"{name} over {len(this)} rounds, {against} -> this tree (this tree / {against})")
        print()
        table(summary, lambda v: f"{f'{v[0]:.2f} -> {v[1]:.2f} ({v[1] / v[0]:.3f})':>25}" if v else f"{'-':>25}")
PY
