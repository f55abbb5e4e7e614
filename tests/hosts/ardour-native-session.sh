#!/usr/bin/env bash
# The native LV2 in a real DAW, headless: Ardour's Lua session tool on its dummy backend records
# noise onto a stereo track through Velmor Pedal with its controls set, bounces the track with the
# plug-in and without, and the linked velmor-render, given the dry bounce and the same settings,
# must render the wet bounce sample for sample. Everything runs in a throwaway home with only this
# bundle in ~/.lv2, so the user's plug-in folders, caches and Ardour settings are never touched.
# Usage: ardour-native-session.sh <path to velmor-pedal.lv2> <velmor-render>
set -euo pipefail

fail() { echo "FAIL: $*" >&2; exit 1; }
source "$(dirname "${BASH_SOURCE[0]}")/ardour-run.sh"

[[ $# -eq 2 ]] || fail "usage: ardour-native-session.sh <path to velmor-pedal.lv2> <velmor-render>"
bundle=$(realpath -e "$1" 2>/dev/null) || fail "no LV2 bundle at $1"
render=$(realpath -e "$2" 2>/dev/null) || fail "no velmor-render at $2"
uri=$(sed -n 's/^<\(.*\/stereo\)>$/\1/p' "$bundle/manifest.ttl" | head -n 1)
[[ -n "$uri" ]] || fail "no stereo plug-in in $bundle/manifest.ttl"

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
python=$(python3 -c 'import sys; print(sys.executable)' 2>/dev/null) || fail "python3 not found"

work=$(mktemp -d "${TMPDIR:-/tmp}/velmor-ardour-native.XXXXXX")
trap 'rm -rf "$work"' EXIT

use_private_ardour_home "$work"
mkdir -p "$HOME/.lv2" "$work/check"
cp -R "$bundle" "$HOME/.lv2/"

run_ardour_lua "$work/session.log" "$here/ardour-native-session.lua" "$work/session" "$work/renders.txt" "$uri"

"$python" "$here/ardour-native-check.py" "$work/renders.txt" "$render" "$work/check"
echo "all Ardour checks of the native LV2 passed"
