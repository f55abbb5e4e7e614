#!/usr/bin/env bash
# What the Windows binaries ask of the system they run on, read from the files themselves:
# - each imports only DLLs that Windows ships (every one is in the system folder of a fresh Wine
#   prefix, which holds Windows' own set; no C or C++ runtime of the compiler's);
# - the VST3 module exports its entry points and nothing else;
# - no 256-bit vector move that needs an aligned address: GCC keeps the Windows stack 16-byte
#   aligned, so an aligned spill of a 256-bit register can fault (the AVX2 render is assembled
#   with unaligned moves); the AVX2 render must be there all the same.
#
# usage: check-binaries.sh VELMOR.vst3-MODULE PROGRAM.exe...
set -euo pipefail

fail() { echo "FAIL: $*" >&2; exit 1; }
[[ $# -ge 2 ]] || fail "usage: check-binaries.sh VELMOR.vst3-MODULE PROGRAM.exe..."
objdump=x86_64-w64-mingw32-objdump
system32="${VELMOR_WINEPREFIX:?VELMOR_WINEPREFIX names the Wine prefix}/drive_c/windows/system32"
[[ -d "$system32" ]] || fail "no Wine prefix at $VELMOR_WINEPREFIX"

avx2_found=0
for binary in "$@"; do
    [[ -f "$binary" ]] || fail "no binary at $binary"
    name=$(basename "$binary")

    mapfile -t imports < <("$objdump" -p "$binary" | sed -n 's/^\tDLL Name: //p')
    [[ ${#imports[@]} -gt 0 ]] || fail "$name imports nothing, which cannot be read right"
    for dll in "${imports[@]}"; do
        [[ -n $(find "$system32" -maxdepth 1 -iname "$dll" -print -quit) ]] \
            || fail "$name imports $dll, which Windows does not ship"
    done
    echo "ok: $name imports only Windows' own DLLs: ${imports[*]}"

    # The 256-bit instructions, and the first aligned move among them.
    read -r avx2 aligned < <("$objdump" -d --no-show-raw-insn "$binary" | awk '
        /%ymm/ { ymm++; if ($0 ~ /\tv(movaps|movapd|movdqa|movdqa32|movdqa64) / && first == "") first = $0 }
        END { print ymm + 0, (first == "" ? "none" : first) }')
    [[ "$aligned" == none ]] || fail "$name has an aligned 256-bit move: $aligned"
    avx2_found=$((avx2_found + avx2))
    echo "ok: $name has no aligned 256-bit move ($avx2 instructions on 256-bit registers)"
done
[[ $avx2_found -gt 0 ]] || fail "no binary holds the AVX2 render"

module=$1
mapfile -t exports < <("$objdump" -p "$module" | awk '/\[Ordinal\/Name Pointer\] Table/ { table = 1; next } table && NF == 0 { table = 0 } table { print $NF }' | sort)
[[ "${exports[*]}" == "ExitDll GetPluginFactory InitDll" ]] \
    || fail "$(basename "$module") exports '${exports[*]}', not exactly GetPluginFactory, InitDll and ExitDll"
echo "ok: $(basename "$module") exports GetPluginFactory, InitDll and ExitDll and nothing else"
