#!/usr/bin/env bash
# The arm64 package's native LV2, run by lilv-utils' arm64 lv2apply under qemu, renders what the
# x86-64 velmor-render renders, sample for sample: the cases of tests/native-lv2/check-renders.py.
# usage: native-lv2-renders.sh ARM64_DEB X86_VELMOR_RENDER RUNNER WORK_FOLDER
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
[[ $# -eq 4 ]] || fail "usage: native-lv2-renders.sh ARM64_DEB X86_VELMOR_RENDER RUNNER WORK_FOLDER"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
deb=$(realpath -e "$1") || fail "no arm64 package at $1"
render=$(realpath -e "$2") || fail "no x86-64 velmor-render at $2"
runner=$(realpath -e "$3") || fail "no runner at $3"
work=$4
mkdir -p "$work"

# lilv-utils for arm64 cannot be installed beside the amd64 one (it would replace it), so its files
# are unpacked here once; its libraries are the multiarch packages' (liblilv-0-0:arm64,
# libsndfile1:arm64, which scripts/install-deps.sh installs).
tools="$work/lilv-utils"
if [[ ! -x "$tools/usr/bin/lv2apply" ]]; then
    rm -f "$work"/lilv-utils_*_arm64.deb
    (cd "$work" && apt-get download lilv-utils:arm64 >/dev/null 2>&1) || fail "apt-get download lilv-utils:arm64 failed"
    dpkg-deb -x "$work"/lilv-utils_*_arm64.deb "$tools"
fi

root="$work/package"
rm -rf "$root"
dpkg-deb -x "$deb" "$root"
bundle="$root/usr/lib/lv2/velmor-pedal.lv2"
file -b "$bundle/velmor-pedal.so" | grep -q aarch64 || fail "the package's native LV2 is not an arm64 binary"

exec python3 "$here/../native-lv2/check-renders.py" "$render" "$bundle" "$work/renders" "$runner" "$tools/usr/bin/lv2apply"
