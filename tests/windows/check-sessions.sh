#!/usr/bin/env bash
# Sessions cross platforms, Windows to Linux: the Windows VST3, hosted by the framework under Wine,
# saves the sessions the Linux VST3 saved for tests/hosts/fixtures/sessions, from the same settings;
# they must be Linux's bytes, and the Linux VST3 must load them with every parameter and the host's
# bypass as saved and save them back byte for byte. (Linux to Windows: the Windows host tests load
# the Linux sessions, HostedSessions.SessionsSavedByEarlierBuildsLoadAsBefore.windows.)
#
# usage: check-sessions.sh WINDOWS_HOST_TESTS.exe LINUX_HOST_TESTS
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
fail() { echo "FAIL: $*" >&2; exit 1; }
[[ $# -eq 2 ]] || fail "usage: check-sessions.sh WINDOWS_HOST_TESTS.exe LINUX_HOST_TESTS"
windows_tests=$(realpath -e "$1") || fail "no Windows host tests at $1"
linux_tests=$(realpath -e "$2") || fail "no Linux host tests at $2"
fixtures="$here/../hosts/fixtures/sessions"

work=$(mktemp -d "${TMPDIR:-/tmp}/velmor-windows-sessions.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/sessions"
cd "$work"

"$here/wine.sh" "$windows_tests" --write-session-fixtures sessions >/dev/null || fail "the Windows VST3 could not save its sessions"
written=0
for session in sessions/*; do
    name=$(basename "$session")
    cmp -s "$session" "$fixtures/$name" || fail "the Windows VST3 saved $name differently from the Linux VST3"
    written=$((written + 1))
done
[[ $written -gt 0 ]] || fail "the Windows VST3 saved no session"
echo "ok: the Windows VST3 saved $written sessions, each byte for byte the Linux VST3's"

# The Linux host tests read the sessions from this folder: Windows' and, for LV2, Linux's own.
for fixture in "$fixtures"/*; do
    [[ -e "sessions/$(basename "$fixture")" ]] || cp "$fixture" sessions/
done
VELMOR_SESSION_FIXTURES="$work/sessions" "$here/../with-display.sh" "$linux_tests" \
    --gtest_filter=HostedSessions.SessionsSavedByEarlierBuildsLoadAsBefore >"$work/linux.log" 2>&1 \
    || { cat "$work/linux.log" >&2; fail "the Linux VST3 did not load the sessions Windows saved as saved"; }
echo "ok: the Linux VST3 loaded the Windows VST3's sessions with every parameter as saved, and saved them back byte for byte"
