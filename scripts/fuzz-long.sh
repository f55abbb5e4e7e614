#!/usr/bin/env bash
# Runs every fuzz target for a long while in the ASan+UBSan build (scripts/sanitize.sh asan), from
# the corpora kept in tests/fuzz/corpus, one target per core (VELMOR_JOBS sets how many run at
# once), then prints each target's executions and findings. What a run discovers stays in the
# build directory (tests/fuzz/corpus/ there); a finding is saved under tests/fuzz/artifacts/ there
# and fails the run.
#
#   scripts/fuzz-long.sh [MINUTES] [TARGETS]   (default 30 minutes per target; TARGETS, a pattern of
#                                               target names such as 'vst3|lv2', runs only those)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
minutes="${1:-30}"
[[ "$minutes" =~ ^[1-9][0-9]*$ ]] || { echo "fuzz-long: minutes must be a whole number, not '$minutes'" >&2; exit 2; }
targets="${2:-.*}"

fuzz_dir="${VELMOR_BUILD_DIR:-$root/build}/asan/tests/fuzz"
# The revision the targets are built from, taken now: the tree may move on during a long run.
revision="$(git -C "$root" rev-parse --short HEAD)"
git -C "$root" diff --quiet HEAD -- || revision+=" with uncommitted changes"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT

set +e
VELMOR_FUZZ_SECONDS=$((minutes * 60)) "$root/scripts/sanitize.sh" asan -R "^Fuzz\\.($targets)" -V >"$log" 2>&1
status=$?
set -e

# ctest -V prefixes each line of test N's output with "N: "; "Test #N: NAME" names it.
echo "# fuzz targets, $minutes min each ($(date -u +%Y-%m-%d), $revision)"
printf '| %-12s | %12s | %12s | %s |\n' target executions "corpus size" result
printf '|%s|%s|%s|%s|\n' -------------- -------------- -------------- --------
awk '
    function testNumber (line) { match (line, /#[0-9]+/); return substr (line, RSTART + 1, RLENGTH - 1) }
    /Test +#[0-9]+: Fuzz\./ {
        number = testNumber ($0)
        line = $0; sub (/.*#[0-9]+: /, "", line); sub (/ .*/, "", line); name[number] = line
        if ($0 ~ /Passed/) result[number] = "no finding"
        else if ($0 ~ /Failed|\*\*\*/) result[number] = "FINDING (see below)"
    }
    /^[0-9]+: stat::number_of_executed_units:/ { split ($1, n, ":"); executions[n[1]] = $NF }
    /^[0-9]+: #[0-9]+[ \t]+DONE/ { split ($1, n, ":"); for (i = 1; i <= NF; ++i) if ($i == "corp:") corpus[n[1]] = $(i + 1) }
    END { for (k in name) printf "| %-12s | %12s | %12s | %s |\n", name[k], executions[k], corpus[k], result[k] }
' "$log" | sort

if [[ $status -ne 0 ]]; then
    if grep -q "Test #[0-9]*: Fuzz\." "$log"; then
        grep -E "ERROR|SUMMARY|artifact|Failed" "$log" | head -n 40 >&2 || true
        echo "fuzz-long: a target failed; findings are under $fuzz_dir/artifacts" >&2
    else
        # No target ran: the build failed, or ctest did.
        grep -E "error|FAILED|Error" "$log" | head -n 40 >&2 || true
        echo "fuzz-long: the sanitizer build failed before any target ran" >&2
    fi
fi
exit $status
