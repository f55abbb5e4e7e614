#!/usr/bin/env bash
# The LV2 bundle's description validates against the LV2 schemas, apart from the statements the
# framework's LV2 wrapper writes the same way for every plug-in (listed below).
set -euo pipefail

bundle="$1"
schemas=()
for schema in atom core patch parameters units state ui urid port-props presets options buf-size time midi \
            port-groups resize-port worker data-access instance-access log schemas; do
    for ttl in /usr/lib/lv2/"$schema".lv2/*.ttl; do
        [[ -f "$ttl" ]] && schemas+=("$ttl")
    done
done
[[ ${#schemas[@]} -gt 0 ]] || { echo "no LV2 schemas under /usr/lib/lv2 (package lv2-dev)" >&2; exit 1; }

report=$(sord_validate "${schemas[@]}" "$bundle"/*.ttl 2>&1 || true)

# Each error is a header line and three lines naming subject, predicate and object.
errors=$(printf '%s\n' "$report" | awk '/^error:/ { if (e) print e; e = $0; next } e && /^ / { e = e " |" $0; next } END { if (e) print e }')

framework='lv2core#Port>.*lv2core#portProperty'          # port properties written on patch parameters
framework+='|lv2core#ExtensionData>.*:UI '                # the editor's extension data
framework+='|lv2core#Feature>.*:UI '                      # the editor's optional features
framework+='|:Program( |$)'                               # the wrapper's program state key
framework+='|doap#Project>'                               # maintainer and release on the plug-in
framework+='|midi#MidiEvent'                              # a statement of the MIDI schema itself

unexpected=$(printf '%s\n' "$errors" | grep -v -E "$framework" | grep . || true)
if [[ -n "$unexpected" ]]; then
    echo "sord_validate found problems in $bundle:" >&2
    printf '%s\n' "$unexpected" >&2
    exit 1
fi
echo "$(printf '%s\n' "$errors" | grep -c . || true) known framework statements, nothing else"
