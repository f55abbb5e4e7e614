#!/usr/bin/env python3
"""Checks the bounces ardour-native-session.lua made: the dry bounce (the native LV2 deactivated),
rendered by the linked velmor-render with the same settings, gives the wet bounce sample for
sample. Prints one line per check, exits 1 on a failure.
Usage: ardour-native-check.py <render list> <velmor-render> <work folder>"""

import os
import struct
import subprocess
import sys


def fail(message):
    print(f"FAIL: {message}")
    sys.exit(1)


def ok(message):
    print(f"ok: {message}")


def read_float_wav(path):
    """The channel count and the samples of a 32-bit float WAV file, as raw bytes."""
    with open(path, "rb") as f:
        blob = f.read()
    if blob[:4] != b"RIFF" or blob[8:12] != b"WAVE":
        fail(f"{path} is not a WAV file")
    pos, fmt, data = 12, None, None
    while pos + 8 <= len(blob):
        kind, size = blob[pos:pos + 4], struct.unpack("<I", blob[pos + 4:pos + 8])[0]
        if kind == b"fmt ":
            fmt = struct.unpack("<HH", blob[pos + 8:pos + 12])
        elif kind == b"data":
            data = blob[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    if fmt is None or data is None or fmt[0] not in (3, 0xFFFE):
        fail(f"{path}: not 32-bit float samples ({fmt})")
    return fmt[1], data


def write_float_wav(path, rate, channels):
    frames = len(channels[0]) // 4
    data = bytearray(frames * 4 * len(channels))
    for c, samples in enumerate(channels):
        for i in range(frames):
            start = (i * len(channels) + c) * 4
            data[start:start + 4] = samples[i * 4:i * 4 + 4]
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " + struct.pack(
        "<IHHIIHH", 16, 3, len(channels), rate, rate * 4 * len(channels), 4 * len(channels), 32) + b"data" + struct.pack("<I", len(data))
    with open(path, "wb") as f:
        f.write(header + bytes(data))


def main():
    if len(sys.argv) != 4:
        fail("usage: ardour-native-check.py <render list> <velmor-render> <work folder>")
    listing, render, work = sys.argv[1:]
    rate, settings, renders = None, [], {}
    with open(listing) as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if fields[0] == "rate":
                rate = int(fields[1])
            elif fields[0] == "set":
                settings += ["--set", f"{fields[1]}={fields[2]}"]
            else:
                renders[fields[0]] = fields[1:]
    if rate is None or set(renders) != {"dry", "wet"}:
        fail(f"render list {listing} is incomplete")

    audio = {}
    for name, paths in renders.items():
        channels = []
        for path in paths:
            count, data = read_float_wav(path)
            if count != 1:
                fail(f"{path}: {count} channels, not one")
            channels.append(data)
        audio[name] = channels
    ok(f"bounces read: dry and wet, {len(audio['wet'][0]) // 4 / rate:.2f} s each")

    dry, expected = os.path.join(work, "dry.wav"), os.path.join(work, "velmor-render.wav")
    write_float_wav(dry, rate, audio["dry"])
    subprocess.run([render, dry, expected] + settings, check=True, stdout=subprocess.DEVNULL)
    count, rendered = read_float_wav(expected)
    wet = audio["wet"]
    for c, side in enumerate("LR"):
        ours = b"".join(rendered[(i * 2 + c) * 4:(i * 2 + c) * 4 + 4] for i in range(len(rendered) // 8))
        if ours != wet[c]:
            first = next((i // 4 for i in range(0, min(len(ours), len(wet[c])), 4) if ours[i:i + 4] != wet[c][i:i + 4]), None)
            fail(f"channel {side}: Ardour's render through the native LV2 differs from velmor-render's from sample {first}")
        ok(f"channel {side}: Ardour's render through the native LV2 is velmor-render's ({' '.join(settings[1::2])}), sample for sample")


main()
