# A private JACK server for a test, sourced by the tests that need one (jalv-session.sh,
# jalv-native-session.sh, standalone-jack.sh): `start_jack_server NAME LOG` starts `jackd` on its
# dummy backend at 48 kHz
# under NAME, sets jackd_pid, and waits for it; without a server the test is skipped (exit 77).
# `stop_jack_server` stops it as a user would, so that it takes its name out of the shared registry:
# a killed server stays listed there, and after eight of them no server starts at all.
# Synchronous mode: the server waits for every client each period, so no period is dropped when the
# machine is busy and a recording is continuous. The caller exports JACK_DEFAULT_SERVER=NAME.
start_jack_server() {
    local name=$1 log=$2 jackd
    jackd=$(command -v jackd) || { echo "SKIP: jackd not found (Debian package jackd2)"; exit 77; }
    "$jackd" --no-realtime --sync --timeout 10000 --name "$name" -d dummy -r 48000 -p 1024 >"$log" 2>&1 &
    jackd_pid=$!
    for _ in $(seq 50); do
        jack_lsp >/dev/null 2>&1 && break
        kill -0 "$jackd_pid" 2>/dev/null || break
        sleep 0.2
    done
    if ! jack_lsp >/dev/null 2>&1; then
        cat "$log"
        echo "SKIP: the JACK server could not start on the dummy backend"
        exit 77
    fi
    echo "ok: JACK server '$name' runs on the dummy backend at 48 kHz"
}

stop_jack_server() {
    [[ -n "${jackd_pid:-}" ]] || return 0
    kill -TERM "$jackd_pid" 2>/dev/null || true
    for _ in $(seq 50); do
        kill -0 "$jackd_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$jackd_pid" 2>/dev/null || true
    wait "$jackd_pid" 2>/dev/null || true
}

# For the tests that run an LV2 bundle in jalv: a throwaway folder ($work) with a private home and
# an LV2 path that holds only BUNDLE, and a private JACK server named after NAME. On exit, jalv
# (whose process the test keeps in jalv_pid) and the server are stopped and the folder removed.
# Usage: start_jalv_session NAME BUNDLE
start_jalv_session() {
    local name=$1 bundle=$2
    work=$(mktemp -d "${TMPDIR:-/tmp}/$name.XXXXXX")
    local server="$name-$$"
    jackd_pid="" jalv_pid=""
    trap stop_jalv_session EXIT

    # Nothing of the user's: a private home, a server of our own name, only this bundle on the LV2 path.
    export HOME="$work/home" JACK_DEFAULT_SERVER="$server" JACK_NO_START_SERVER=1 JACK_NO_AUDIO_RESERVATION=1
    mkdir -p "$HOME" "$work/lv2"
    ln -s "$bundle" "$work/lv2/$(basename "$bundle")"
    export LV2_PATH="$work/lv2"

    start_jack_server "$server" "$work/jackd.log"
}

stop_jalv_session() {
    [[ -n "${jalv_pid:-}" ]] && { kill "$jalv_pid" 2>/dev/null || true; wait "$jalv_pid" 2>/dev/null || true; }
    stop_jack_server
    rm -rf "$work"
}
