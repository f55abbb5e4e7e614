#!/usr/bin/env bash
# What an open editor costs, Velmor's beside a packaged peer's (Dragonfly Hall's LV2 UI), each hosted
# the way a host runs it (velmor-editor-cpu): the bundle loaded through the framework's hosting
# classes, its editor in a window on a private virtual display, an audio thread feeding it in real
# time, silence ("at rest") then noise ("metering"). Prints a table in percent of one core and
# whether Velmor meets its targets.
# usage: bench/editor-cpu.sh [--seconds S] [--settle S] [--rounds N] [--rate HZ] [--block N] [[LABEL=]PLUGIN...]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${VELMOR_BENCH_BUILD_DIR:-$root/build-bench}"
export CCACHE_BASEDIR="$root"

options=()
extra=()
while [[ $# -gt 0 ]]; do
    case "$1" in
        --seconds|--settle|--rounds|--rate|--block)
            [[ $# -ge 2 ]] || { echo "editor-cpu: $1 needs a value" >&2; exit 2; }
            options+=("$1" "$2"); shift 2 ;;
        -h|--help) sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        -*) echo "editor-cpu: unknown option $1" >&2; exit 2 ;;
        *) extra+=("$1"); shift ;;
    esac
done

"$root/scripts/install-deps.sh"
peer_package=dragonfly-reverb-lv2
if [[ "$(dpkg-query -W -f='${Status}' "$peer_package" 2>/dev/null || true)" != "install ok installed" ]]; then
    sudo=(); [[ $(id -u) -eq 0 ]] || sudo=(sudo)
    echo "editor-cpu: installing $peer_package" >&2
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "$peer_package" >/dev/null
fi

cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMOR_BUILD_BENCH=ON -DVELMOR_BUILD_TESTS=OFF >/dev/null
cmake --build "$build_dir" --target velmor-editor-cpu Velmor_LV2 Velmor_VST3 >/dev/null
artefacts="$build_dir/Velmor_artefacts/Release"

# A private X server, started here so that its own CPU time can be read as well: the window's
# pixels are drawn by the plug-in, but putting them on screen is the server's work.
xvfb_pid=""
cleanup() { [[ -z "$xvfb_pid" ]] || kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
for number in $(seq 57 99); do
    [[ -e "/tmp/.X$number-lock" || -e "/tmp/.X11-unix/X$number" ]] && continue
    Xvfb ":$number" -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 1 50); do
        [[ -e "/tmp/.X11-unix/X$number" ]] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [[ -e "/tmp/.X11-unix/X$number" ]] && kill -0 "$xvfb_pid" 2>/dev/null; then
        export DISPLAY=":$number"
        break
    fi
    xvfb_pid=""
done
[[ -n "$xvfb_pid" ]] || { echo "editor-cpu: could not start a virtual X server" >&2; exit 1; }

load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
export JUCE_FONT_PATH="${JUCE_FONT_PATH:-/usr/share/fonts/truetype/dejavu}"
subjects=(
    "Velmor (LV2)=$artefacts/LV2/Velmor.lv2"
    "Velmor (VST3)=$artefacts/VST3/Velmor.vst3"
    "Dragonfly Hall (LV2)=https://github.com/michaelwillis/dragonfly-reverb"
)
# tests/with-display.sh sets up what a window manager would on the bare server.
output=$("$root/tests/with-display.sh" --inside-virtual-display "$build_dir/bench/editor-cpu/velmor-editor-cpu" \
    --x-server-pid "$xvfb_pid" "${options[@]}" "${subjects[@]}" "${extra[@]}")

echo "$output" | head -1
echo "# machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores; load average before the run: $load_before; $(date -u +%Y-%m-%d)"
echo
printf '| %-20s | %-8s | %-17s | %-17s | %-22s | %-17s | %-17s | %-22s | %-15s |\n' "plug-in" "state" "process" \
    "audio thread" "message thread, timers" "other threads" "X server" "editor: open - closed" "wake-ups/s"
printf '|%s|%s|%s|%s|%s|%s|%s|%s|%s|\n' "----------------------" "----------" "-------------------" "-------------------" \
    "------------------------" "-------------------" "-------------------" "------------------------" "-----------------"
late=()
while IFS=$'\t' read -r name state process audio gui others xserver editor wakeups blocks; do
    [[ "$name" == \#* ]] && continue
    printf '| %-20s | %-8s | %17s | %17s | %22s | %17s | %17s | %22s | %15s |\n' "$name" "$state" "$process" "$audio" \
        "$gui" "$others" "$xserver" "$editor" "$wakeups"
    [[ "$blocks" == 0 || "$state" != closed ]] || late+=("$name: $blocks audio blocks were late (over all rounds)")
done <<<"$output"
for line in "${late[@]}"; do echo "editor-cpu: $line" >&2; done

# The targets, on what the open editor adds to the message thread and its timers (medians): at rest
# at most 0.5 % of a core, and metering no more than the peer's editor at rest.
median_of() { awk -F'\t' -v n="$1" -v s="$2" -v c="$3" '$1 == n && $2 == s { split($c, a, " "); print a[1] }' <<<"$output"; }
velmor_rest=$(median_of "Velmor (LV2)" "at rest" 8)
velmor_metering=$(median_of "Velmor (LV2)" "metering" 8)
peer_rest=$(median_of "Dragonfly Hall (LV2)" "at rest" 8)
echo
awk -v r="$velmor_rest" -v m="$velmor_metering" -v p="$peer_rest" 'BEGIN {
    printf "Velmor (LV2) editor at rest: %.2f %% of a core; target at most 0.50 %%: %s\n", r, (r <= 0.5 ? "met" : "NOT MET")
    printf "Velmor (LV2) editor metering: %.2f %%; target at most Dragonfly Hall'"'"'s editor at rest, %.2f %%: %s\n", m, p, (m <= p ? "met" : "NOT MET")
}'
