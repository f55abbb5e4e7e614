#!/usr/bin/env bash
# The native LV2 bundle's description validates against the LV2 schemas with no error, MOD's terms
# defined by a small stand-in for their vocabulary.
set -euo pipefail

bundle="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
report=$(lv2_validate "$here/mod-vocabulary.ttl" "$bundle"/*.ttl 2>&1) || { printf '%s\n' "$report" >&2; exit 1; }
if printf '%s\n' "$report" | grep -q '^error:'; then
    printf '%s\n' "$report" >&2
    exit 1
fi
printf '%s\n' "$report" | grep -E '^Found' || true
