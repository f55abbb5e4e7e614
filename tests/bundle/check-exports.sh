#!/usr/bin/env bash
# A bundle's binary exports its format's entry points and nothing else (no embedded data, no
# template instantiations that could clash with a host's).
set -euo pipefail

binary="$1"
shift
expected=$(printf '%s\n' "$@" | sort)
exported=$(nm -D --defined-only "$binary" | awk '{ print $NF }' | sort)

if [[ "$exported" != "$expected" ]]; then
    echo "$binary exports:" >&2
    printf '  %s\n' $exported >&2
    echo "expected only: $*" >&2
    exit 1
fi
echo "$(basename "$binary") exports only: $*"
