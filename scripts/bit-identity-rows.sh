#!/usr/bin/env bash
# Writes BitIdentityTest's rows (tests/engine/BitIdentityRows.h) from the reference render, the
# definition of the sound. Run it after a deliberate change of the sound and review the rows with
# git diff; with the sound unchanged it leaves the file as it is.
#
#   scripts/bit-identity-rows.sh           write the rows
#   scripts/bit-identity-rows.sh --check   only say whether the stored rows are the reference's (exit 1 if not)
#
# Builds an engine-only configuration (no JUCE) in $VELMOR_BUILD_DIR/engine-only (default build/engine-only).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mode=--write
case "${1:-}" in
    "") ;;
    --check) mode=--check ;;
    *) echo "bit-identity-rows: unknown option '$1' (try --check)" >&2; exit 2 ;;
esac

build_dir="${VELMOR_BUILD_DIR:-$root/build}/engine-only"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMOR_ENGINE_ONLY=ON >/dev/null
cmake --build "$build_dir" --target velmor_bit_identity_rows >/dev/null

rows="$root/tests/engine/BitIdentityRows.h"
if [[ "$mode" == --check ]]; then
    "$build_dir/tests/engine/velmor_bit_identity_rows" --check "$rows"
    echo "bit-identity-rows: the stored rows are the reference render's"
else
    "$build_dir/tests/engine/velmor_bit_identity_rows" --write "$rows"
fi
