#!/usr/bin/env bash
# The LV2 bundle in jalv, a small LV2 host that shares no code with the framework's: a private
# JACK server on its dummy backend, the console jalv running Velmor, and a JACK client of our own
# playing a noise burst through it. With the default settings the output must carry a reverb tail;
# started again with `-l` on a saved state with the mix at 0 %, the output must be the dry input;
# started with `-l` on that state damaged, jalv must keep running and the output carry a tail.
# Skips (exit 77) only when the JACK server cannot start.
# Usage: jalv-session.sh <path to Velmor.lv2> <jack-signal-probe> <state folder>
set -euo pipefail

fail() { echo "FAIL: $*" >&2; exit 1; }
source "$(dirname "${BASH_SOURCE[0]}")/jack-server.sh"

[[ $# -eq 3 ]] || fail "usage: jalv-session.sh <path to Velmor.lv2> <jack-signal-probe> <state folder>"
bundle=$(realpath -e "$1" 2>/dev/null) || fail "no LV2 bundle at $1"
probe=$2
state=$(realpath -e "$3" 2>/dev/null) || fail "no state folder at $3"
uri=$(sed -n 's/^<\(.*\)>$/\1/p' "$bundle/manifest.ttl" | head -n 1)
[[ -n "$uri" ]] || fail "no plug-in URI in $bundle/manifest.ttl"
jalv=$(command -v jalv) || fail "jalv not found (Debian package jalv)"

start_jalv_session velmor-jalv "$bundle"

# Runs jalv (its console reads commands from stdin, so stdin stays open), then the probe.
run_through_jalv() {
    local expectation=$1
    shift
    local client="velmor-under-test" log="$work/jalv.log"
    mkfifo "$work/stdin"
    exec {stdin_fd}<>"$work/stdin"
    "$jalv" -x -n "$client" "$@" "$uri" <"$work/stdin" >"$log" 2>&1 &
    jalv_pid=$!
    for _ in $(seq 300); do
        [[ $(jack_lsp "$client" 2>/dev/null | wc -l) -ge 4 ]] && break
        kill -0 "$jalv_pid" 2>/dev/null || { cat "$log" >&2; fail "jalv stopped before its ports appeared"; }
        sleep 0.1
    done
    local status=0
    "$probe" "$client" "$expectation" || status=$?
    kill "$jalv_pid" 2>/dev/null || true
    wait "$jalv_pid" 2>/dev/null || true
    jalv_pid=""
    exec {stdin_fd}>&-
    rm -f "$work/stdin"
    if [[ $status -ne 0 ]]; then
        cat "$log" >&2
        fail "jalv $* $uri: the output is not as expected (probe status $status)"
    fi
}

run_through_jalv tail
echo "ok: jalv ran Velmor with its default settings and the output carries a reverb tail"

run_through_jalv dry -l "$state"
echo "ok: jalv -l restored a saved state with the mix at 0 % and the output is the dry input"

# The same state with its text damaged: a negative size, a size larger than the text can hold,
# text that is not base64. jalv must keep running and Velmor come up as if nothing had been
# restored, with its defaults: a reverb tail.
damaged_texts=("-5.AAAA" "100000.AAAA" "not base64, not even a size")
for i in "${!damaged_texts[@]}"; do
    text=${damaged_texts[$i]}
    damaged="$work/damaged-$i"
    mkdir -p "$damaged"
    cp "$state/manifest.ttl" "$damaged/"
    sed -E "s|(StateString> )\"[^\"]*\"|\1\"$text\"|" "$state/state.ttl" >"$damaged/state.ttl"
    grep -qF "StateString> \"$text\"" "$damaged/state.ttl" || fail "could not write a state with the text '$text'"
    run_through_jalv tail -l "$damaged"
    echo "ok: jalv -l on a state whose text is '$text' kept running, and Velmor has its defaults"
done
echo "all jalv checks passed"
