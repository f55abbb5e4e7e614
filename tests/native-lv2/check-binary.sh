#!/usr/bin/env bash
# The native LV2's binary carries none of the framework's code and needs no library beyond the C
# and C++ runtimes.
set -euo pipefail

binary="$1"
framework=$(nm -C --defined-only "$binary" | grep -c -i 'juce' || true)
needed=$(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | grep -v -E '^(libstdc\+\+|libm|libgcc_s|libc)\.so' || true)
if [[ "$framework" -ne 0 || -n "$needed" ]]; then
    echo "$binary: $framework of the framework's symbols; other libraries needed: ${needed:-none}" >&2
    exit 1
fi
echo "$(basename "$binary"): no framework code, only the C and C++ runtimes"
