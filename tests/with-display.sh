#!/usr/bin/env bash
# Runs a command with an X display: the current one, or a private virtual one of 1920 x 1080 (or
# of VELMOR_SCREEN_SIZE, such as 1280x800).
set -euo pipefail

if [[ "${1:-}" == "--inside-virtual-display" ]]; then
    shift
    # A bare virtual server has no window manager, so the atoms a manager would create are
    # missing, and the framework then asks for window properties by atom 0. Create them.
    for atom in WM_STATE WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW WM_CHANGE_STATE _NET_WM_PING \
                _NET_WM_STATE _NET_WM_STATE_HIDDEN _NET_WM_WINDOW_TYPE _NET_FRAME_EXTENTS _NET_WORKAREA; do
        xprop -root -f "$atom" 32c -set "$atom" 0 || true
    done
    exec "$@"
fi

if [[ -n "${DISPLAY:-}" ]] || ! command -v xvfb-run >/dev/null; then
    exec "$@"
fi
exec xvfb-run --auto-servernum --server-args="-screen 0 ${VELMOR_SCREEN_SIZE:-1920x1080}x24 -noreset" "$0" --inside-virtual-display "$@"
