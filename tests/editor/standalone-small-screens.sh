#!/usr/bin/env bash
# Opens the built Standalone app, with no settings yet, on virtual screens of 1280 x 800, 1280 x 720
# (common laptops) and 1920 x 1080, and checks that the whole window lies on the screen each time,
# and that on the large screen it opens at the editor's default size as before.
#
# usage: standalone-small-screens.sh VELMOR_STANDALONE_BINARY
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

if [[ $# -ne 1 || ! -x "${1:-}" ]]; then
    echo "usage: $(basename "$0") VELMOR_STANDALONE_BINARY" >&2
    exit 2
fi
app="$1"

# One screen size, on a private display of that size.
if [[ -n "${VELMOR_SMALL_SCREEN_INSIDE:-}" ]]; then
    home="$(mktemp -d)"
    pid=""
    trap '[[ -n "$pid" ]] && kill -KILL "$pid" 2>/dev/null; rm -rf "$home"' EXIT
    fail() {
        echo "standalone-small-screens: $VELMOR_SCREEN_SIZE: $*" >&2
        [[ -s "$home/app.log" ]] && { echo "--- app output:" >&2; cat "$home/app.log" >&2; }
        exit 1
    }

    HOME="$home" XDG_CONFIG_HOME="" "$app" >>"$home/app.log" 2>&1 &
    pid=$!
    id=""
    for _ in $(seq 1 200); do
        kill -0 "$pid" 2>/dev/null || fail "the app exited before its window opened"
        id="$(xwininfo -root -children 2>/dev/null | awk '/"Velmor"/ { print $1; exit }')"
        [[ -n "$id" ]] && xwininfo -id "$id" | grep -q "IsViewable" && break
        id=""
        sleep 0.1
    done
    [[ -n "$id" ]] || fail "no window named Velmor after 20 s"
    sleep 0.5   # a first layout may still move it

    geometry="$(xwininfo -id "$id")"
    field() { awk -v name="$1" -F: '$1 ~ name { gsub(/ /, "", $2); print $2; exit }' <<<"$geometry"; }
    x="$(field "Absolute upper-left X")"
    y="$(field "Absolute upper-left Y")"
    width="$(field "Width")"
    height="$(field "Height")"
    screen_width="${VELMOR_SCREEN_SIZE%x*}"
    screen_height="${VELMOR_SCREEN_SIZE#*x}"
    kill -INT "$pid"
    wait "$pid" || true
    pid=""

    ((x >= 0 && y >= 0 && x + width <= screen_width && y + height <= screen_height)) \
        || fail "the window (${width} x ${height} at ${x},${y}) runs off the screen"
    # The framework's own border and title bar and the app's notice bar around the editor.
    if [[ "$VELMOR_SCREEN_SIZE" == 1920x1080 ]]; then
        ((width == 1338 + 8 && height == 753 + 64)) || fail "the window is ${width} x ${height}, not the default editor's $((1338 + 8)) x $((753 + 64))"
    else
        ((width >= 1000 + 8)) || fail "the window is ${width} wide, below the editor's minimum"
    fi
    echo "standalone-small-screens: $VELMOR_SCREEN_SIZE: ${width} x ${height} at ${x},${y}"
    exit 0
fi

for size in 1280x800 1280x720 1920x1080; do
    VELMOR_SMALL_SCREEN_INSIDE=1 VELMOR_SCREEN_SIZE="$size" DISPLAY="" "$here/../with-display.sh" "$0" "$app"
done
