#!/usr/bin/env bash
# Sessions across platforms, from another platform to Linux x86-64: the other platform's bundles,
# hosted by the framework under its runner (Wine, qemu), save the sessions this machine's bundles
# saved for tests/hosts/fixtures/sessions, from the same settings; they must be this machine's
# bytes, and this machine's bundles must load them with every parameter and the host's bypass as
# saved and save them back byte for byte. (The other way: the other platform's host tests load the
# fixtures, HostedSessions.SessionsSavedByEarlierBuildsLoadAsBefore.)
#
# usage: check-sessions.sh PLATFORM RUNNER OTHER_HOST_TESTS HOST_TESTS
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
fail() { echo "FAIL: $*" >&2; exit 1; }
[[ $# -eq 4 ]] || fail "usage: check-sessions.sh PLATFORM RUNNER OTHER_HOST_TESTS HOST_TESTS"
platform=$1
runner=$(realpath -e "$2") || fail "no runner at $2"
other_tests=$(realpath -e "$3") || fail "no $platform host tests at $3"
linux_tests=$(realpath -e "$4") || fail "no host tests at $4"
fixtures="$here/../hosts/fixtures/sessions"

work=$(mktemp -d "${TMPDIR:-/tmp}/velmor-$platform-sessions.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/sessions"
cd "$work"

"$runner" "$other_tests" --write-session-fixtures sessions >/dev/null || fail "the $platform bundles could not save their sessions"
written=0
for session in sessions/*; do
    name=$(basename "$session")
    cmp -s "$session" "$fixtures/$name" || fail "the $platform bundles saved $name differently from this machine's"
    written=$((written + 1))
done
[[ $written -gt 0 ]] || fail "the $platform bundles saved no session"
echo "ok: the $platform bundles saved $written sessions, each byte for byte this machine's"

# This machine's host tests read the sessions from this folder: the other platform's, and this
# machine's own for a format the other platform lacks.
for fixture in "$fixtures"/*; do
    [[ -e "sessions/$(basename "$fixture")" ]] || cp "$fixture" sessions/
done
VELMOR_SESSION_FIXTURES="$work/sessions" "$here/../with-display.sh" "$linux_tests" \
    --gtest_filter=HostedSessions.SessionsSavedByEarlierBuildsLoadAsBefore >"$work/linux.log" 2>&1 \
    || { cat "$work/linux.log" >&2; fail "this machine's bundles did not load the sessions $platform saved as saved"; }
echo "ok: this machine's bundles loaded the $platform sessions with every parameter as saved, and saved them back byte for byte"
