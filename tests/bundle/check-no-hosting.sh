#!/usr/bin/env bash
# The plug-in binaries hold none of the framework's plug-in hosting code (its VST3 and LV2 hosting
# classes and the LV2 libraries they use), which the shared code carries for the tools and tests:
# the link keeps only what a plug-in uses. (A name that the compiler gave as an alias to code some
# other function shares, such as a `return true`, holds no code of its own and does not count.)
# usage: check-no-hosting.sh BINARY...
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
[[ $# -ge 1 ]] || fail "usage: check-no-hosting.sh BINARY..."

hosting='juce::(VST3PluginFormat|VST3PluginInstance|LV2PluginFormat|LV2PluginInstance|AudioPluginFormatManager)|^(lilv|sord|serd)_[a-z_]+$'
for binary in "$@"; do
    [[ -f "$binary" ]] || fail "no binary at $binary"
    symbols=$(nm -C --defined-only "$binary") || fail "nm cannot read $binary"
    found=$(awk -v hosting="$hosting" '
        { address = $1; name = $0; sub(/^[^ ]+ [^ ]+ /, "", name) }
        name ~ hosting { candidates[address] = candidates[address] name "\n"; next }
        { shared[address] = 1 }
        END { for (a in candidates) if (!(a in shared)) printf "%s", candidates[a] }' <<<"$symbols")
    [[ -z "$found" ]] || fail "$(basename "$binary") holds hosting code, such as:"$'\n'"$(sed -n 1,5p <<<"$found")"
    echo "ok: $(basename "$binary") ($(stat -c %s "$binary") bytes) holds no hosting code"
done
