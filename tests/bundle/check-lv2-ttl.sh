#!/usr/bin/env bash
# The LV2 bundle's generated description lists the fourteen parameters, in order, with their names.
set -euo pipefail

bundle="$1"
ttl="$bundle/dsp.ttl"
[[ -f "$ttl" ]] || { echo "no dsp.ttl in $bundle" >&2; exit 1; }
grep -q '<https://kestrune.audio/plugins/velmor>' "$bundle/manifest.ttl" || { echo "manifest lacks the plug-in URI" >&2; exit 1; }

expected=(
    "predelay|Pre-delay" "decay|Decay" "size|Size" "damping|Damping" "lowcut|Low cut" "diffusion|Diffusion"
    "width|Width" "mix|Mix" "output|Output" "model|Character" "intensity|Macro" "freeze|Freeze" "bypass|Bypass"
    "wetMeter|Wet Meter"
)

mapfile -t declared < <(awk '/^plug:[A-Za-z]+$/ { id = substr($1, 6) }
                             id != "" && /a lv2:Parameter/ { parameter = 1 }
                             parameter && /rdfs:label/ { match($0, /"[^"]*"/); print id "|" substr($0, RSTART + 1, RLENGTH - 2); id = ""; parameter = 0 }' "$ttl")

if [[ "${declared[*]}" != "${expected[*]}" ]]; then
    echo "parameters in dsp.ttl:" >&2
    printf '  %s\n' "${declared[@]}" >&2
    exit 1
fi
echo "dsp.ttl lists ${#declared[@]} parameters"
