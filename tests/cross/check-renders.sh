#!/usr/bin/env bash
# The same sound on another platform as on Linux x86-64, bit for bit: a table of renders (a program
# of each family, mono and stereo, 44.1, 48 and 96 kHz, freeze, an odd block size, every parameter
# set, bypass, an impulse response) made by this machine's velmor-render, linked and through its
# VST3, then by the other platform's velmor-render under its runner (Wine, qemu), linked and
# through its VST3; every file of the other platform must be byte for byte this machine's. (Linked
# and through a VST3 differ in one thing: a VST3 reports the tail in whole samples, which an impulse
# response's length follows.)
#
# usage: check-renders.sh PLATFORM RUNNER VELMOR_RENDER VELMOR.vst3 OTHER_VELMOR_RENDER OTHER_VELMOR.vst3
set -euo pipefail

fail() { echo "FAIL: $*" >&2; exit 1; }
[[ $# -eq 6 ]] || fail "usage: check-renders.sh PLATFORM RUNNER VELMOR_RENDER VELMOR.vst3 OTHER_VELMOR_RENDER OTHER_VELMOR.vst3"
platform=$1
runner=$(realpath -e "$2") || fail "no runner at $2"
linux_render=$(realpath -e "$3") || fail "no velmor-render at $3"
linux_vst3=$(realpath -e "$4") || fail "no VST3 bundle at $4"
other_render=$(realpath -e "$5") || fail "no $platform velmor-render at $5"
other_vst3=$(realpath -e "$6") || fail "no $platform VST3 bundle at $6"

work=$(mktemp -d "${TMPDIR:-/tmp}/velmor-$platform-renders.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
# Paths handed to the other platform's programs are relative: Wine maps this folder to a drive of
# its own.
ln -s "$other_vst3" Velmor.vst3
render=$(basename "$other_render")
cp "$other_render" "$render"

# Dry inputs: a second and a half of noise bursts and a tone, mono and stereo, 16-bit, at each rate.
python3 - <<'PYTHON'
import math, struct, wave
seed = 12345
def noise():
    global seed
    seed = (seed * 1103515245 + 12345) % 2**31
    return seed / 2**30 - 1.0
for rate in (44100, 48000, 96000):
    for channels in (1, 2):
        frames = []
        for n in range(int(1.5 * rate)):
            t = n / rate
            burst = 0.5 * noise() if (t % 0.5) < 0.05 else 0.0
            tone = 0.2 * math.sin(2 * math.pi * 440 * t)
            frames.append(struct.pack('<' + 'h' * channels,
                                      *[int(32767 * max(-1.0, min(1.0, burst + tone * (c + 1) / channels))) for c in range(channels)]))
        with wave.open(f'dry-{rate}-{channels}.wav', 'wb') as out:
            out.setnchannels(channels)
            out.setsampwidth(2)
            out.setframerate(rate)
            out.writeframes(b''.join(frames))
PYTHON

# name | input (none: an impulse response) | velmor-render's options
cases=(
    "live-hall-44k-stereo|dry-44100-2.wav|--program|LARGE HALL|--tail|1"
    "soft-hall-44k-mono|dry-44100-1.wav|--program|VOCAL HALL|--tail|1"
    "bright-plate-48k-stereo-24bit|dry-48000-2.wav|--program|VOCAL PLATE|--tail|1|--bits|24"
    "vintage-concert-48k-mono|dry-48000-1.wav|--program|RICH CONCERT|--tail|1"
    "studio-hall-96k-stereo-float|dry-96000-2.wav|--program|5000HALL|--tail|1|--bits|32"
    "frozen-96k-mono|dry-96000-1.wav|--program|3|--set|freeze=on|--tail|1"
    "odd-block-48k-stereo|dry-48000-2.wav|--program|21|--block|37|--tail|1"
    "every-parameter-48k-stereo|dry-48000-2.wav|--set|predelay=80|--set|decay=6.5|--set|size=40|--set|damping=5000|--set|lowcut=200|--set|diffusion=55|--set|width=130|--set|mix=60|--set|output=-3|--set|model=3|--set|intensity=7|--set|freeze=off|--set|bypass=off|--tail|1"
    "bypassed-44k-mono|dry-44100-1.wav|--program|40|--set|bypass=on"
    "impulse-response-44k||--ir|--rate|44100|--program|11"
)

compared=0
for row in "${cases[@]}"; do
    IFS='|' read -r -a fields <<<"$row"
    name=${fields[0]} input=${fields[1]}
    options=("${fields[@]:2}")
    files=()
    [[ -n "$input" ]] && files=("$input")

    "$linux_render" ${files[@]+"${files[@]}"} "$name.linux.wav" "${options[@]}" >/dev/null \
        || fail "$name: this machine's velmor-render failed"
    "$linux_render" ${files[@]+"${files[@]}"} "$name.linux-vst3.wav" "${options[@]}" --plugin "$linux_vst3" >/dev/null \
        || fail "$name: this machine's velmor-render --plugin Velmor.vst3 failed"
    "$runner" "./$render" ${files[@]+"${files[@]}"} "$name.other.wav" "${options[@]}" >/dev/null \
        || fail "$name: the $platform velmor-render failed"
    "$runner" "./$render" ${files[@]+"${files[@]}"} "$name.other-vst3.wav" "${options[@]}" --plugin Velmor.vst3 >/dev/null \
        || fail "$name: the $platform velmor-render --plugin Velmor.vst3 failed"

    for kind in "" -vst3; do
        linux="$name.linux$kind.wav" other="$name.other$kind.wav"
        cmp -s "$linux" "$other" || fail "$platform's $other differs from $linux ($(cmp "$linux" "$other" 2>&1 | head -n 1))"
        compared=$((compared + 1))
    done
    echo "ok: $name: $platform wrote this machine's bytes, linked and through the VST3"
done
echo "all $compared $platform renders equal this machine's byte for byte"
