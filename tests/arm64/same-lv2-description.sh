#!/usr/bin/env bash
# The arm64 LV2 bundle's description (written at build time by running the arm64 plug-in under the
# emulator) is the x86-64 bundle's, file for file and byte for byte.
# usage: same-lv2-description.sh ARM64_BUNDLE X86_BUNDLE
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
[[ $# -eq 2 ]] || fail "usage: same-lv2-description.sh ARM64_BUNDLE X86_BUNDLE"
arm64=$(realpath -e "$1") || fail "no arm64 bundle at $1"
x86=$(realpath -e "$2") || fail "no x86-64 bundle at $2"

arm64_files=$(cd "$arm64" && ls -- *.ttl)
x86_files=$(cd "$x86" && ls -- *.ttl)
[[ "$arm64_files" == "$x86_files" ]] || fail "the bundles describe themselves in other files: $arm64_files / $x86_files"
for file in $arm64_files; do
    cmp "$arm64/$file" "$x86/$file" || fail "$file differs"
done
echo "ok: the arm64 bundle's" $arm64_files "are x86-64's byte for byte"
