#!/usr/bin/env bash
# The native LV2's two plug-ins in jalv on a private JACK server (dummy backend): each is started
# with control values given by `-c`, which jalv must report as set, and a JACK client of our own
# plays a noise burst through it. The output must carry a reverb tail, and the meter output, which
# jalv's `monitors` command prints, must read 0 before the signal and move while it flows. Skips (exit 77) only when JACK cannot start.
# Usage: jalv-native-session.sh <path to velmor-pedal.lv2> <jack-signal-probe>
set -euo pipefail

fail() { echo "FAIL: $*" >&2; exit 1; }
source "$(dirname "${BASH_SOURCE[0]}")/jack-server.sh"

[[ $# -eq 2 ]] || fail "usage: jalv-native-session.sh <path to velmor-pedal.lv2> <jack-signal-probe>"
bundle=$(realpath -e "$1" 2>/dev/null) || fail "no LV2 bundle at $1"
probe=$2
jalv=$(command -v jalv) || fail "jalv not found (Debian package jalv)"
mapfile -t uris < <(sed -n 's/^<\(.*\)>$/\1/p' "$bundle/manifest.ttl" | grep -v '/preset/')
[[ ${#uris[@]} -eq 2 ]] || fail "the bundle lists ${#uris[@]} plug-ins, not two"

start_jalv_session velmor-jalv-native "$bundle"

for uri in "${uris[@]}"; do
    client="pedal-under-test" log="$work/jalv.log"
    mkfifo "$work/stdin"
    exec {stdin_fd}<>"$work/stdin"
    "$jalv" -x -n "$client" -c decay=3.5 -c mix=60 -c model=2 "$uri" <"$work/stdin" >"$log" 2>&1 &
    jalv_pid=$!
    for _ in $(seq 300); do
        [[ $(jack_lsp "$client" 2>/dev/null | wc -l) -ge 2 ]] && break
        kill -0 "$jalv_pid" 2>/dev/null || { cat "$log" >&2; fail "jalv stopped before its ports appeared"; }
        sleep 0.1
    done
    # The meter before any signal, then every quarter second while the probe plays and records.
    echo monitors >&"$stdin_fd"
    sleep 0.3
    "$probe" "$client" tail >"$work/probe.log" 2>&1 &
    probe_pid=$!
    for _ in $(seq 12); do
        sleep 0.25
        echo monitors >&"$stdin_fd"
    done
    status=0
    wait "$probe_pid" || status=$?
    cat "$work/probe.log"
    # Interrupted, jalv closes as a user closes it and flushes what it printed.
    kill -INT "$jalv_pid" 2>/dev/null || true
    wait "$jalv_pid" 2>/dev/null || true
    jalv_pid=""
    exec {stdin_fd}>&-
    rm -f "$work/stdin"
    [[ $status -eq 0 ]] || { cat "$log" >&2; fail "jalv $uri: the output carries no reverb tail (probe status $status)"; }

    for setting in "decay = 3.5" "mix = 60.0" "model = 2.0"; do
        grep -q "^${setting}" "$log" || { cat "$log" >&2; fail "jalv $uri does not report $setting"; }
    done
    mapfile -t meters < <(sed -n 's/^\(> \)*wetMeter = //p' "$log")
    [[ ${#meters[@]} -ge 2 ]] || { cat "$log" >&2; fail "jalv $uri: the meter output was not reported"; }
    moving=$(printf '%s\n' "${meters[@]:1}" | awk '$1 > 0' | sort -u | wc -l)
    [[ ${meters[0]} == 0.000000 && $moving -ge 1 ]] \
        || { cat "$log" >&2; fail "jalv $uri: the meter output read ${meters[0]} before the signal and did not move with it"; }
    echo "ok: jalv ran $uri with -c values, the output carries a tail, and the meter went from 0 to $moving values above 0"
done
echo "all jalv checks of the native LV2 passed"
