#!/usr/bin/env bash
# Makes the pictures of the native LV2's web interface for MOD (resources/modgui): the panel from the
# editor's backplate, knob, switch and footswitch strips drawn in the editor's colours (the knob's
# body and rim, its amber pointer), then each plug-in's screenshot (its icon template with the
# stylesheet and those pictures, rendered in headless Chromium) and thumbnail (scaled from it to fit
# 256 x 64, as MOD asks). Review the result before committing it.
# Builds the native LV2 in $VELMOR_BUILD_DIR (default build).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${VELMOR_BUILD_DIR:-$root/build}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
fail() { echo "modgui-pictures: $*" >&2; exit 1; }
chromium=$(command -v chromium) || fail "chromium not found (scripts/install-deps.sh installs it)"
command -v convert >/dev/null || fail "ImageMagick's convert not found (scripts/install-deps.sh installs it)"

out="$root/resources/modgui"
body='#070908' rim='#84714B' pointer='#F59E1C'
work=$(mktemp -d "${TMPDIR:-/tmp}/velmor-modgui.XXXXXX")
trap 'rm -rf "$work"' EXIT

convert "$root/resources/VelmorBackplate_v2_brushed_metal.png" -resize 560x316^ -gravity center -extent 560x316 \
    -strip -quality 90 "$out/panel.jpg"
# The knob: 65 frames side by side, the pointer from -135 to +135 degrees.
frames=65
for ((i = 0; i < frames; ++i)); do
    read -r x1 y1 x2 y2 < <(python3 -c "import math; a = math.radians(-135 + 270 * $i / ($frames - 1)); \
print('%.2f %.2f %.2f %.2f' % (32 + 9 * math.sin(a), 32 - 9 * math.cos(a), 32 + 21 * math.sin(a), 32 - 21 * math.cos(a)))")
    convert -size 64x64 xc:none -fill "$rim" -draw "circle 32,32 32,4" -fill "$body" -draw "circle 32,32 32,7" \
        -stroke "$pointer" -strokewidth 4 -draw "line $x1,$y1 $x2,$y2" "$work/knob-$(printf %02d "$i").png"
done
convert "$work"/knob-*.png +append -depth 8 -strip "$out/knob.png"
# The switch, off then on; the footswitch, up then down.
for on in 0 1; do
    convert -size 40x24 xc:none -fill "$body" -stroke "$rim" -strokewidth 2 -draw "roundrectangle 1,1 38,22 11,11" -stroke none \
        -fill "$([[ $on -eq 1 ]] && echo "$pointer" || echo "$rim")" -draw "circle $((12 + 16 * on)),12 $((12 + 16 * on)),5" "$work/switch-$on.png"
    convert -size 64x64 xc:none -fill '#2A2A2A' -stroke "$rim" -strokewidth 3 -draw "circle 32,32 32,4" -stroke none \
        -fill "$([[ $on -eq 1 ]] && echo '#8A8A8A' || echo '#5A5A5A')" -draw "circle 32,32 32,$((16 - 2 * on))" "$work/footswitch-$on.png"
done
convert "$work/switch-0.png" "$work/switch-1.png" +append -depth 8 -strip "$out/switch.png"
convert "$work/footswitch-0.png" "$work/footswitch-1.png" +append -depth 8 -strip "$out/footswitch.png"

cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build_dir" --target VelmorPedal >/dev/null
bundle=$(sed -n 's/^VELMOR_PEDAL_BUNDLE:INTERNAL=//p' "$build_dir/CMakeCache.txt")
[[ -d "$bundle/modgui" ]] || fail "no web interface in '$bundle'"

for stem in stereo mono; do
    python3 "$root/tools/modgui/modgui-page.py" "$bundle" "$stem" "$work/$stem.html"
    # The pedal is 560 x 316; its audio ports stand 22 pixels out on each side.
    "$chromium" --headless=new --no-sandbox --disable-gpu --hide-scrollbars --user-data-dir="$work/profile" \
        --window-size=604,316 --screenshot="$work/$stem.png" "file://$work/$stem.html" >/dev/null 2>&1 \
        || fail "chromium could not render the $stem plug-in's page"
    convert "$work/$stem.png" -strip "$out/screenshot-$stem.png"
    convert "$work/$stem.png" -resize 256x64 -strip "$out/thumbnail-$stem.png"
    echo "wrote resources/modgui/screenshot-$stem.png and thumbnail-$stem.png"
done
echo "wrote resources/modgui/panel.jpg, knob.png, switch.png and footswitch.png"
