#!/usr/bin/env bash
# The VST3 bundle in a real DAW, headless: Ardour's scanner registers it, then Ardour's Lua session
# tool on its dummy backend records noise onto a stereo track, bounces it through Velmor and
# without, saves, reloads and checks the parameters and the render came back. Everything runs in
# a throwaway home, so the user's plug-in folders, caches and Ardour settings are never touched.
# Usage: ardour-session.sh <path to Velmor.vst3>
set -euo pipefail

fail() { echo "FAIL: $*" >&2; exit 1; }
source "$(dirname "${BASH_SOURCE[0]}")/ardour-run.sh"

[[ $# -eq 1 ]] || fail "usage: ardour-session.sh <path to Velmor.vst3>"
bundle=$(realpath -e "$1" 2>/dev/null) || fail "no VST3 bundle at $1"
[[ -d "$bundle/Contents/x86_64-linux" ]] || fail "$bundle is not a Linux VST3 bundle"

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ardour_libs=/usr/lib/ardour7
scanner="$ardour_libs/ardour-vst3-scanner"
[[ -x "$scanner" ]] || fail "$scanner not found (Debian package ardour)"
# The interpreter itself, not a version manager's shim, which may not work under another home.
python=$(python3 -c 'import sys; print(sys.executable)' 2>/dev/null) || fail "python3 not found"

work=$(mktemp -d "${TMPDIR:-/tmp}/velmor-ardour.XXXXXX")
trap 'rm -rf "$work"' EXIT

use_private_ardour_home "$work"
mkdir -p "$HOME/.vst3"
copy="$HOME/.vst3/$(basename "$bundle")"
cp -R "$bundle" "$copy"
# Ardour trusts a scan result only when it is newer, in whole seconds, than the module; a module
# copied in the second of the scan would be taken as changed since and be skipped.
find "$copy" -type f -exec touch -d '1 minute ago' {} +

# Register the bundle the way Ardour does, into the cache under the temporary home.
scan_log="$work/scan.log"
LD_LIBRARY_PATH="$ardour_libs" "$scanner" "$copy" >"$scan_log" 2>&1 || { cat "$scan_log" >&2; fail "ardour-vst3-scanner failed on $copy"; }
cache=$(grep -l 'name="Velmor"' "$XDG_CACHE_HOME"/ardour7/vst/*.v3i 2>/dev/null) || { cat "$scan_log" >&2; fail "ardour-vst3-scanner wrote no cache entry for Velmor"; }
echo "ok: ardour-vst3-scanner registered Velmor ($(basename "$cache"))"

# The session.
renders="$work/renders.txt"
run_ardour_lua "$work/session.log" "$here/ardour-session.lua" "$work/session" "$renders"

# The bounces' audio.
"$python" "$here/ardour-render-check.py" "$renders"
echo "all Ardour session checks passed"
