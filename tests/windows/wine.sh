#!/usr/bin/env bash
# Runs a Windows program under 64-bit Wine, as the Windows build's tests and its test discovery do
# (the cross build's emulator). The Wine prefix is VELMOR_WINEPREFIX, made once by
# scripts/windows.sh before the tests, never the user's ~/.wine; no debug output, and no prompt to
# install Mono or Gecko.
set -euo pipefail
export WINEPREFIX="${VELMOR_WINEPREFIX:?VELMOR_WINEPREFIX names the Wine prefix (scripts/windows.sh sets it)}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
exec /usr/lib/wine/wine64 "$@"
