#!/usr/bin/env bash
# Opens the built Standalone app in a real X window, with a private home whose settings remember an
# editor of 1500 x 844, and checks that the window opens at that size, that a terminate signal ends
# the app at once, that an interrupt closes it cleanly with its settings saved, and that damaged
# settings files neither stop it nor stay damaged.
#
# usage: standalone-window.sh VELMOR_STANDALONE_BINARY [SCREENSHOT.png]
#
# Runs on the current display, or on a private virtual one (tests/with-display.sh) when there is none.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

if [[ $# -lt 1 || $# -gt 2 ]]; then
    echo "usage: $(basename "$0") VELMOR_STANDALONE_BINARY [SCREENSHOT.png]" >&2
    exit 2
fi
if [[ ! -x "$1" ]]; then
    echo "standalone-window: not an executable: $1" >&2
    exit 2
fi

if [[ -z "${VELMOR_WINDOW_TEST_DISPLAY:-}" ]]; then
    export VELMOR_WINDOW_TEST_DISPLAY=1
    exec "$here/../with-display.sh" "$0" "$@"
fi

app="$1"
home="$(mktemp -d)"
screenshot="${2:-$home/editor-window.png}"
pid=""
id=""
status=""

cleanup() {
    if [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null; then
        kill -KILL "$pid" 2>/dev/null || true
    fi
    rm -rf "$home"
}
trap cleanup EXIT

fail() {
    echo "standalone-window: $*" >&2
    if [[ -s "$home/app.log" ]]; then
        echo "--- app output:" >&2
        cat "$home/app.log" >&2
    fi
    exit 1
}

# The editor's size record, as an earlier session of this scheme left it (1500 x 844).
settings="$home/Kestrune/Kestrune Velmor.settings"
mkdir -p "$home/Kestrune"
cp "$here/remembered-size.settings" "$settings"

# What the Standalone wraps around the editor without a window manager: the framework's own
# 4-pixel border and 26-pixel title bar, and its 30-pixel "input is muted" bar above the editor.
frame_width=8
frame_height=$((8 + 26 + 30))

start_app() {
    HOME="$home" XDG_CONFIG_HOME="" "$app" >>"$home/app.log" 2>&1 &
    pid=$!
}

# The top-level window's id, once it is mapped. The title is a UTF-8 property, which
# `xwininfo -name` does not match, so the window is found in the tree.
window_id() {
    xwininfo -root -children 2>/dev/null | awk '/"Velmor"/ { print $1; exit }'
}

# Sets id to the window once it is mapped.
wait_for_window() {
    for _ in $(seq 1 200); do
        kill -0 "$pid" 2>/dev/null || fail "the app exited before its window opened"
        id="$(window_id)"
        if [[ -n "$id" ]] && xwininfo -id "$id" | grep -q "IsViewable"; then
            return
        fi
        sleep 0.1
    done
    fail "no window named Velmor after 20 s"
}

# Waits up to 10 s for the app to end; sets status to its exit status.
wait_for_exit() {
    for _ in $(seq 1 100); do
        if ! kill -0 "$pid" 2>/dev/null; then
            status=0
            wait "$pid" || status=$?
            pid=""
            return
        fi
        sleep 0.1
    done
    fail "the app was still running 10 s after the signal"
}

value_of() {
    sed -n "s/.*name=\"$1\" val=\"\([^\"]*\)\".*/\1/p" "$2"
}

# 1. The window opens at the remembered size.
start_app
wait_for_window
geometry="$(xwininfo -id "$id")"
width="$(awk '/Width:/ { print $2 }' <<<"$geometry")"
height="$(awk '/Height:/ { print $2 }' <<<"$geometry")"
[[ "$width" -eq $((1500 + frame_width)) && "$height" -eq $((844 + frame_height)) ]] \
    || fail "window is ${width} x ${height}; an editor of 1500 x 844 makes it $((1500 + frame_width)) x $((844 + frame_height))"

# Keep a picture of the whole screen once the editor has painted (a loaded machine, or a sanitizer
# build, takes a few seconds for the first paint).
for _ in $(seq 1 20); do
    sleep 0.5
    import -window root "$screenshot" || fail "could not take a screenshot"
    spread="$(identify -format '%[fx:standard_deviation]' "$screenshot")"
    awk -v s="$spread" 'BEGIN { exit !(s > 0.05) }' && break
done
awk -v s="$spread" 'BEGIN { exit !(s > 0.05) }' || fail "the screenshot is nearly uniform (deviation $spread) after 10 s"

# 2. A terminate signal ends the app at once. The framework leaves SIGTERM at its default action,
# so the status is 128 + 15; anything else would be a crash or an exit handler going wrong.
kill -TERM "$pid"
wait_for_exit
[[ "$status" -eq 143 ]] || fail "after SIGTERM the app exited with status $status, expected 143"

# 3. An interrupt quits through the framework: exit status 0, the window's settings written and the
# editor's size record still the one it opened at.
start_app
wait_for_window
sleep 0.5
kill -INT "$pid"
wait_for_exit
[[ "$status" -eq 0 ]] || fail "after SIGINT the app exited with status $status, expected 0"
grep -q 'name="windowX"' "$home/.config/Velmor.settings" 2>/dev/null \
    || fail "the app did not save its window settings on the way out"
[[ "$(value_of editorWidth "$settings")" == 1500 && "$(value_of editorHeight "$settings")" == 844 \
   && "$(value_of editorSizePersistenceVersion "$settings")" == 2 ]] \
    || fail "the remembered size changed: $(tr -d '\n' <"$settings")"

# 4. Damaged settings, the app's own and the editor's, neither stop the app nor stay damaged: it opens
# at the default size and writes good files on the way out. First nesting far deeper than any
# settings file and a numeric reference never closed; then a saved plug-in state whose size in front
# of the dot would make the framework allocate before it reads (a negative one throws).
app_settings="$home/.config/Velmor.settings"
damaged_runs=(
    "<PROPERTIES>$(printf '<a>%.0s' {1..200000})"
    '<PROPERTIES><VALUE name="filterState" val="-5.AAAA"/><VALUE name="audioSetup"><DEVICESETUP/></VALUE></PROPERTIES>'
)
for damaged in "${damaged_runs[@]}"; do
    printf '%s' "$damaged" >"$app_settings"
    printf '%s' '<?"?><ze><P&&&&&&&&&&&#xaE1A01d' >"$settings"
    start_app
    wait_for_window
    geometry="$(xwininfo -id "$id")"
    width="$(awk '/Width:/ { print $2 }' <<<"$geometry")"
    [[ "$width" -eq $((1338 + frame_width)) ]] || fail "with damaged settings the window is $width wide, not $((1338 + frame_width))"
    sleep 0.5
    kill -INT "$pid"
    wait_for_exit
    [[ "$status" -eq 0 ]] || fail "with damaged settings the app exited with status $status, expected 0"
    grep -q 'name="windowX"' "$app_settings" || fail "the app did not write its settings anew: $(head -c 200 "$app_settings")"
    [[ "$(value_of editorWidth "$settings")" == 1338 ]] || fail "the editor did not write its settings anew: $(head -c 200 "$settings")"
done

echo "standalone-window: opened at 1500 x 844, and at the default size over damaged settings; screenshot in $screenshot"
