#!/usr/bin/env bash
# The Windows Standalone app under Wine on a private X display, in a Wine prefix of its own (a copy
# of the tests' prefix): with the editor's size remembered in %APPDATA%\Kestrune it opens that much
# wider than the default and paints its window (the screenshot is not uniform); closed as Windows
# closes an app, it writes its own settings to %APPDATA%\Velmor; over damaged settings files in both
# places it opens at the default size and writes good files again.
#
# usage: standalone-window.sh VELMOR.exe CLOSE-WINDOW.exe [SCREENSHOT.png]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
fail() {
    echo "FAIL: $*" >&2
    [[ -s "${work:-}/app.log" ]] && { echo "--- app output:" >&2; tail -n 20 "$work/app.log" >&2; }
    exit 1
}
[[ $# -ge 2 && $# -le 3 ]] || fail "usage: standalone-window.sh VELMOR.exe CLOSE-WINDOW.exe [SCREENSHOT.png]"
app=$(realpath -e "$1") || fail "no app at $1"
close_window=$(realpath -e "$2") || fail "no close-window.exe at $2"

if [[ -z "${VELMOR_WINDOW_TEST_DISPLAY:-}" ]]; then
    export VELMOR_WINDOW_TEST_DISPLAY=1
    exec "$here/../with-display.sh" "$0" "$@"
fi

base_prefix="${VELMOR_WINEPREFIX:?VELMOR_WINEPREFIX names the Wine prefix}"
work=$(mktemp -d "${TMPDIR:-/tmp}/velmor-windows-app.XXXXXX")
export VELMOR_WINEPREFIX="$work/wine"
pid="" width=""
cleanup() {
    [[ -n "$pid" ]] && kill -KILL "$pid" 2>/dev/null
    WINEPREFIX="$VELMOR_WINEPREFIX" wineserver --kill 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
cp -a "$base_prefix" "$VELMOR_WINEPREFIX"
screenshot="${3:-$work/standalone-window.png}"

appdata="$VELMOR_WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming"
[[ -d "$appdata" ]] || fail "no %APPDATA% at $appdata"
editor_settings="$appdata/Kestrune/Kestrune Velmor.settings"
app_settings="$appdata/Velmor/Velmor.settings"
mkdir -p "$(dirname "$editor_settings")"

window_id() { xwininfo -root -children 2>/dev/null | awk '/"Velmor"/ { print $1; exit }'; }

# Starts the app and waits for its window; sets pid, and width to the window's width.
open_app() {
    "$here/wine.sh" "$app" >>"$work/app.log" 2>&1 &
    pid=$!
    local id=""
    for _ in $(seq 1 300); do
        kill -0 "$pid" 2>/dev/null || fail "the app exited before its window opened"
        id=$(window_id)
        [[ -n "$id" ]] && xwininfo -id "$id" | grep -q IsViewable && break
        id=""
        sleep 0.1
    done
    [[ -n "$id" ]] || fail "no window named Velmor after 30 s"
    width=$(xwininfo -id "$id" | awk '/Width:/ { print $2 }')
}

# Waits until the screen shows more than one colour.
expect_painted() {
    local spread=0
    for _ in $(seq 1 30); do
        sleep 0.5
        import -window root "$screenshot" || fail "could not take a screenshot"
        spread=$(identify -format '%[fx:standard_deviation]' "$screenshot")
        awk -v s="$spread" 'BEGIN { exit !(s > 0.05) }' && return
    done
    fail "the screenshot is nearly uniform (deviation $spread) after 15 s"
}

# Closes the app as a person does (a close message to its window) and waits for it to end.
close_app() {
    "$here/wine.sh" "$close_window" Velmor >>"$work/app.log" 2>&1 || fail "no window titled Velmor to close"
    for _ in $(seq 1 150); do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid" || true
            pid=""
            return
        fi
        sleep 0.1
    done
    fail "the app was still running 15 s after it was asked to close"
}

value_of() { sed -n "s/.*name=\"$1\" val=\"\([^\"]*\)\".*/\1/p" "$2"; }

# The editor's size record of 1500 x 844, as the Linux test has it.
cp "$here/../editor/remembered-size.settings" "$editor_settings"

open_app
remembered_width=$width
expect_painted
close_app
grep -q 'name="windowX"' "$app_settings" 2>/dev/null || fail "the app did not write its settings to %APPDATA%\\Velmor"
[[ "$(value_of editorWidth "$editor_settings")" == 1500 ]] || fail "the remembered size changed: $(tr -d '\n' <"$editor_settings")"
echo "ok: the app opened and painted its window ($remembered_width wide), and wrote its settings to %APPDATA%\\Velmor"

printf '%s' "<PROPERTIES>$(printf '<a>%.0s' {1..200000})" >"$app_settings"
printf '%s' '<?"?><ze><P&&&&&&&&&&&#xaE1A01d' >"$editor_settings"
open_app
default_width=$width
expect_painted
close_app
[[ $((remembered_width - default_width)) -eq $((1500 - 1338)) ]] \
    || fail "over damaged settings the window is $default_width wide; at the remembered 1500 it was $remembered_width, at the default 1338 it should be $((1500 - 1338)) less"
grep -q 'name="windowX"' "$app_settings" || fail "the app did not write its settings anew: $(head -c 200 "$app_settings")"
[[ "$(value_of editorWidth "$editor_settings")" == 1338 ]] || fail "the editor did not write its settings anew: $(head -c 200 "$editor_settings")"
echo "ok: over damaged settings in %APPDATA% the app opened at the default size and wrote good files again"
