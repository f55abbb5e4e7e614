#!/usr/bin/env bash
# The Standalone app on JACK, and without it. On a private JACK server (the dummy backend), the app
# opens on JACK by itself, registers the client Velmor with two inputs and two outputs, and an
# impulse that a JACK client of our own sends through its ports comes back as a reverb's impulse
# response (its input unmuted in its settings, as the user's guide tells). A set-up the user chose
# (ALSA) is kept though a server runs. Without a server the app opens on ALSA and keeps running.
# Skips (exit 77) only when the JACK server cannot start.
#
# usage: standalone-jack.sh VELMOR_STANDALONE_BINARY JACK_SIGNAL_PROBE
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$(dirname "${BASH_SOURCE[0]}")/jack-server.sh"

fail() {
    echo "FAIL: $*" >&2
    [[ -s "${work:-}/app.log" ]] && { echo "--- app output:" >&2; cat "$work/app.log" >&2; }
    exit 1
}
[[ $# -eq 2 ]] || fail "usage: standalone-jack.sh VELMOR_STANDALONE_BINARY JACK_SIGNAL_PROBE"
app=$(realpath -e "$1") || fail "no app at $1"
probe=$(realpath -e "$2") || fail "no probe at $2"

if [[ -z "${VELMOR_JACK_TEST_DISPLAY:-}" ]]; then
    export VELMOR_JACK_TEST_DISPLAY=1
    exec "$here/../with-display.sh" "$0" "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/velmor-standalone-jack.XXXXXX")
server="velmor-standalone-$$"
jackd_pid="" app_pid=""
stop() {
    [[ -n "$app_pid" ]] && { kill -KILL "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; }
    stop_jack_server
    rm -rf "$work"
}
trap stop EXIT

# Nothing of the user's: a private home, a server of our own name that no one starts by accident.
export HOME="$work/home" XDG_CONFIG_HOME="" JACK_DEFAULT_SERVER="$server" JACK_NO_START_SERVER=1 JACK_NO_AUDIO_RESERVATION=1
settings="$HOME/.config/Velmor.settings"

# No sound card here: ALSA's default device is its null device, which plays into nothing.
mkdir -p "$HOME"
echo 'pcm.!default { type null }' >"$HOME/.asoundrc"

# Settings as the app writes them: the input unmuted, and with "ALSA" the set-up a user who chose
# ALSA's default device in the app's settings leaves.
write_settings() {
    mkdir -p "$(dirname "$settings")"
    {
        echo '<?xml version="1.0" encoding="UTF-8"?>'
        echo '<PROPERTIES>'
        echo '  <VALUE name="shouldMuteInput" val="0"/>'
        if [[ "${1:-}" == ALSA ]]; then
            echo '  <VALUE name="audioSetup"><DEVICESETUP deviceType="ALSA" audioOutputDeviceName="Default ALSA Output" audioInputDeviceName="Default ALSA Input"/></VALUE>'
        fi
        echo '</PROPERTIES>'
    } >"$settings"
}

start_app() {
    "$app" >>"$work/app.log" 2>&1 &
    app_pid=$!
}

# An interrupt closes the app cleanly, its settings saved.
close_app() {
    kill -INT "$app_pid" 2>/dev/null || true
    for _ in $(seq 100); do
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$app_pid" 2>/dev/null && fail "the app was still running 10 s after an interrupt"
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
}

device_type_saved() { sed -n 's/.*<DEVICESETUP[^>]* deviceType="\([^"]*\)".*/\1/p' "$settings"; }

# Whether the app has an ALSA device open: the framework runs one through a thread of that name.
runs_on_alsa() { grep -qx "JUCE ALSA" /proc/"$app_pid"/task/*/comm 2>/dev/null; }

# 1. No server: the app opens on ALSA (its null device) and keeps running.
write_settings
start_app
for _ in $(seq 100); do
    runs_on_alsa && break
    kill -0 "$app_pid" 2>/dev/null || fail "the app stopped without a JACK server"
    sleep 0.1
done
runs_on_alsa || fail "without a JACK server the app opened no ALSA device"
sleep 3
kill -0 "$app_pid" 2>/dev/null || fail "the app stopped without a JACK server"
close_app
echo "ok: without a JACK server the app runs on ALSA"

start_jack_server "$server" "$work/jackd.log"

# 2. A first start with the server running: the app is the JACK client Velmor, and reverberates.
write_settings
start_app
for _ in $(seq 300); do
    [[ $(jack_lsp Velmor: 2>/dev/null | wc -l) -ge 4 ]] && break
    kill -0 "$app_pid" 2>/dev/null || fail "the app stopped before its JACK ports appeared"
    sleep 0.1
done
ports=$(jack_lsp Velmor: 2>/dev/null | sort | tr '\n' ' ')
[[ "$ports" == "Velmor:in_1 Velmor:in_2 Velmor:out_1 Velmor:out_2 " ]] || fail "the app's JACK ports are '$ports'"
echo "ok: the app opened on JACK as the client Velmor with ports $ports"
runs_on_alsa && fail "the app opened an ALSA device as well"
"$probe" Velmor impulse || fail "an impulse sent through the app's JACK ports came back without a reverb tail"
close_app

# 3. A set-up the user chose is kept, though a server runs.
write_settings ALSA
start_app
sleep 5
kill -0 "$app_pid" 2>/dev/null || fail "the app stopped"
[[ $(jack_lsp Velmor: 2>/dev/null | wc -l) -eq 0 ]] || fail "the app opened on JACK, though ALSA was chosen"
runs_on_alsa || fail "the app opened no ALSA device, though ALSA was chosen"
close_app
[[ "$(device_type_saved)" == ALSA ]] || fail "the app saved the device type '$(device_type_saved)', not the ALSA chosen"
echo "ok: a device type the user chose is kept while a JACK server runs"
