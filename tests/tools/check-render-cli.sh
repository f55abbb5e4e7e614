#!/usr/bin/env bash
# velmor-render and velmor-demo-signal as a person uses them: files in, files out, clear refusals.
set -euo pipefail

render="$1"
demo_signal="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }

expect_refusal() {   # expect_refusal WHAT -- command...
    local what="$1"; shift 2
    local err
    if err=$("$@" 2>&1 >/dev/null); then fail "$what: succeeded"; fi
    [[ $(printf '%s\n' "$err" | wc -l) -eq 1 ]] || fail "$what: error is not one line: $err"
    [[ "$err" == velmor-render:* ]] || fail "$what: error does not name the tool: $err"
    echo "refused ($what): $err"
}

# frames, channels, bytes per sample, rate and format tag (1 integer, 3 float) of a WAV file
frames() {
    python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
assert data[:4] == b"RIFF" and data[8:12] == b"WAVE", "not a WAV file"
pos, fmt, size = 12, None, None
while pos + 8 <= len(data):
    tag, length = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
    if tag == b"fmt ":
        fmt = struct.unpack("<HHIIHH", data[pos + 8:pos + 24])
        if fmt[0] == 0xFFFE:   # extensible: the sub-format's first two bytes hold the tag
            fmt = (struct.unpack("<H", data[pos + 32:pos + 34])[0],) + fmt[1:]
    elif tag == b"data":
        size = length
    pos += 8 + length + (length & 1)
channels, bits = fmt[1], fmt[5]
print(size // (channels * bits // 8), channels, bits // 8, fmt[2], fmt[0])
PY
}

"$demo_signal" dry.wav >/dev/null
read -r dry_frames channels width rate tag < <(frames dry.wav)
[[ $channels == 2 && $width == 3 && $rate == 48000 ]] || fail "demo signal format: $channels ch, $width bytes, $rate Hz"

# A plain render keeps the length, rate and sample format.
"$render" dry.wav wet.wav --program "LARGE HALL" --set mix=40 >/dev/null
read -r wet_frames channels width rate tag < <(frames wet.wav)
[[ $wet_frames == "$dry_frames" && $channels == 2 && $width == 3 ]] || fail "plain render: $wet_frames frames, $channels ch, $width bytes"
echo "rendered $wet_frames frames"

# --tail appends the reported tail: LARGE HALL decays 5.8 s (held on the 0.01 s grid as the float
# 580 × 0.01 = 5.7999997) with a 42 ms pre-delay, so 5.7999997 × 1.15 + 0.042 + 0.35 = 7.0619997 s,
# 338976 frames at 48 kHz (rounded up).
"$render" dry.wav tail.wav --program 3 --tail --bits 32 >/dev/null
read -r tail_frames channels width rate tag < <(frames tail.wav)
expected=$((dry_frames + 338976))
[[ $tail_frames == "$expected" ]] || fail "--tail: $tail_frames frames, expected $expected"
[[ $width == 4 && $tag == 3 ]] || fail "--bits 32: $width bytes, format $tag (not float)"
echo "tail appended: $((tail_frames - dry_frames)) frames"

# Mono in, mono out; AIFF at 16 bits.
python3 - <<'PY'
import wave, struct, math
w = wave.open("mono.wav", "wb"); w.setnchannels(1); w.setsampwidth(2); w.setframerate(44100)
w.writeframes(b"".join(struct.pack("<h", int(12000 * math.sin(i * 0.05)) if i < 4410 else 0) for i in range(44100)))
w.close()
PY
"$render" mono.wav mono-out.aiff --bits 16 >/dev/null
[[ -s mono-out.aiff ]] || fail "mono AIFF not written"
python3 -c "import aifc,sys" 2>/dev/null && python3 - <<'PY' || true
import aifc
a = aifc.open("mono-out.aiff")
assert a.getnchannels() == 1 and a.getsampwidth() == 2 and a.getframerate() == 44100, (a.getnchannels(), a.getsampwidth())
PY
echo "mono AIFF written"

# The impulse response and its plot.
"$render" --ir ir.wav --plot ir.png --program "VOCAL PLATE" >/dev/null
[[ -s ir.wav && -s ir.png ]] || fail "--ir did not write both files"
[[ $(head -c 8 ir.png | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] || fail "plot is not a PNG"
echo "impulse response and plot written"

# Refusals: one line, non-zero exit, and nothing written.
expect_refusal "unknown parameter" -- "$render" dry.wav out1.wav --set volume=3
expect_refusal "value that does not parse" -- "$render" dry.wav out2.wav --set decay=long
expect_refusal "value out of range" -- "$render" dry.wav out3.wav --set predelay=300
expect_refusal "unknown program" -- "$render" dry.wav out4.wav --program "NO SUCH ROOM"
expect_refusal "missing input" -- "$render" missing.wav out5.wav
expect_refusal "not audio" -- bash -c "echo hello > text.wav; '$render' text.wav out6.wav"
expect_refusal "frozen tail" -- "$render" dry.wav out7.wav --set freeze=on --tail
expect_refusal "unwritable output" -- "$render" dry.wav /proc/velmor/out.wav
expect_refusal "bad block size" -- "$render" dry.wav out8.wav --block 0
for f in out1.wav out2.wav out3.wav out4.wav out5.wav out6.wav out7.wav out8.wav; do
    [[ ! -e $f ]] || fail "$f was written by a refused render"
done
[[ -z $(ls -A | grep -v -E '^(dry|wet|tail|mono|mono-out|ir|text)\.(wav|aiff|png)$' || true) ]] || fail "stray files: $(ls -A)"

# A frozen render is fine with an explicit tail length.
"$render" dry.wav frozen.wav --set freeze=on --tail 1 >/dev/null
echo "frozen render with --tail 1 written"
echo "all render checks passed"
