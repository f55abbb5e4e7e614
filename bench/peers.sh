#!/usr/bin/env bash
# Measures Velmor's LV2 bundle beside Debian-packaged LV2 reverbs in one run of one host
# (velmor-peer-bench): same block size, same signal, interleaved rounds, medians.
# usage: bench/peers.sh [--block N] [--rate HZ] [--seconds S] [--rounds N] [--signal noise|silence|burst]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${VELMOR_BENCH_BUILD_DIR:-$root/build-bench}"
export CCACHE_BASEDIR="$root"

peer_packages=(dragonfly-reverb-lv2 calf-plugins guitarix-lv2 mda-lv2 ardour-lv2-plugins)
missing=()
for package in "${peer_packages[@]}"; do
    [[ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)" == "install ok installed" ]] || missing+=("$package")
done
"$root/scripts/install-deps.sh"
if [[ ${#missing[@]} -gt 0 ]]; then
    sudo=(); [[ $(id -u) -eq 0 ]] || sudo=(sudo)
    echo "peers: installing ${missing[*]}" >&2
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMOR_BUILD_BENCH=ON -DVELMOR_BUILD_TESTS=OFF >/dev/null
cmake --build "$build_dir" --target velmor-peer-bench Velmor_LV2 >/dev/null

# name | how the host finds it
peers=(
    "Velmor|$build_dir/Velmor_artefacts/Release/LV2/Velmor.lv2"
    "mda Ambience|http://drobilla.net/plugins/mda/Ambience"
    "Dragonfly Plate|urn:dragonfly:plate"
    "Dragonfly Hall|https://github.com/michaelwillis/dragonfly-reverb"
    "Calf Reverb|http://calf.sourceforge.net/plugins/Reverb"
    "zita-rev1 (guitarix)|http://guitarix.sourceforge.net/plugins/gx_zita_rev1_stereo#_zita_rev1_stereo"
    "a-reverb (Ardour)|urn:ardour:a-reverb"
)

names=(); targets=()
for peer in "${peers[@]}"; do
    names+=("${peer%%|*}")
    targets+=("${peer#*|}")
done

output=$("$build_dir/bench/peers/velmor-peer-bench" "$@" "${targets[@]}")
header=$(printf '%s\n' "$output" | head -1)
mapfile -t rows < <(printf '%s\n' "$output" | tail -n +2)

velmor=$(printf '%s\n' "${rows[0]}" | cut -f2)
echo "$header"
echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores; $(date -u +%Y-%m-%d)"
echo
printf '| %-22s | %14s | %12s | %16s |\n' "plug-in" "ns/frame (med)" "min..max" "Velmor / peer"
printf '|%s|%s|%s|%s|\n' "------------------------" "----------------" "--------------" "------------------"
for i in "${!rows[@]}"; do
    IFS=$'\t' read -r _ med low high <<<"${rows[$i]}"
    ratio=$(awk -v v="$velmor" -v p="$med" 'BEGIN { printf (p > 0 ? "%.2f" : "-", v / p) }')
    printf '| %-22s | %14s | %12s | %16s |\n' "${names[$i]}" "$med" "$low..$high" "$ratio"
done
