#!/usr/bin/env bash
# Checks that every C++ source in the repository is formatted as its folder's .clang-format says
# (source/engine/.clang-format for the engine, tests/engine and bench; .clang-format for the
# framework-facing code). ./velmor test runs it.
#
#   scripts/check-format.sh          list the files that are not formatted; exit 1 if there are any
#   scripts/check-format.sh --fix    format them in place
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
fix=0
case "${1:-}" in
    "") ;;
    --fix) fix=1 ;;
    *) echo "check-format: unknown option '$1' (try --fix)" >&2; exit 2 ;;
esac

# The same clang-format everywhere: another version lays some code out differently.
formatter=clang-format-14
command -v "$formatter" >/dev/null || { echo "check-format: $formatter not found (./velmor deps installs it)" >&2; exit 1; }

cd "$root"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t sources < <(git ls-files -- '*.cpp' '*.h')
else
    mapfile -t sources < <(find source tests tools bench \( -name '*.cpp' -o -name '*.h' \) | sort)
fi

if [[ $fix -eq 1 ]]; then
    "$formatter" -i --style=file "${sources[@]}"
    exit 0
fi

unformatted=()
for file in "${sources[@]}"; do
    "$formatter" --style=file --dry-run -Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done
if [[ ${#unformatted[@]} -gt 0 ]]; then
    echo "check-format: ${#unformatted[@]} file(s) not formatted as their .clang-format says (scripts/check-format.sh --fix formats them):" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    exit 1
fi
echo "check-format: ${#sources[@]} files formatted"
