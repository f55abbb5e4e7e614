#!/usr/bin/env python3
"""Checks the bounces ardour-session.lua made: the wet one carries a decaying tail after the
recorded noise stops, the dry one (Velmor deactivated) is silent there, and the bounce made after
the session was reloaded matches the first. Prints one line per check, exits 1 on the first
failure. Usage: ardour-render-check.py <render list>"""

import array
import math
import sys
import wave


def fail(message):
    print(f"FAIL: {message}")
    sys.exit(1)


def ok(message):
    print(f"ok: {message}")


def read_mono_24(path, rate):
    """Samples of a mono 24-bit WAV file as floats in [-1, 1)."""
    try:
        with wave.open(path, "rb") as w:
            if (w.getnchannels(), w.getsampwidth(), w.getframerate()) != (1, 3, rate):
                fail(f"{path}: {w.getnchannels()} channel(s), {8 * w.getsampwidth()} bits, "
                     f"{w.getframerate()} Hz; expected mono 24-bit at {rate} Hz")
            raw = w.readframes(w.getnframes())
    except (OSError, wave.Error) as error:
        fail(f"cannot read {path}: {error}")
    # Widen each 3-byte sample to the top of a 32-bit integer.
    wide = bytearray(len(raw) // 3 * 4)
    for byte in range(3):
        wide[byte + 1::4] = raw[byte::3]
    samples = array.array("i", bytes(wide))
    if sys.byteorder == "big":
        samples.byteswap()
    return [s / 2147483648.0 for s in samples]


def db(value):
    return 20 * math.log10(value) if value > 0 else -math.inf


def rms(channels, start, end):
    total = sum(x * x for channel in channels for x in channel[start:end])
    return math.sqrt(total / (len(channels) * (end - start)))


def peak(channels, start, end):
    return max(abs(x) for channel in channels for x in channel[start:end])


def main():
    if len(sys.argv) != 2:
        fail("usage: ardour-render-check.py <render list>")
    renders, rate, input_start, input_end = {}, None, None, None
    with open(sys.argv[1]) as listing:
        for line in listing:
            fields = line.rstrip("\n").split("\t")
            if fields[0] == "input":
                rate, input_start, input_end = (int(f) for f in fields[1:4])
            else:
                renders[fields[0]] = fields[1:]
    if rate is None or set(renders) != {"wet", "dry", "reloaded"}:
        fail(f"render list {sys.argv[1]} is incomplete: {sorted(renders)}")

    audio = {name: [read_mono_24(path, rate) for path in paths] for name, paths in renders.items()}
    length = len(audio["wet"][0])
    if any(len(channel) != length for channels in audio.values() for channel in channels):
        fail("bounces differ in length")
    ok(f"bounces read: {len(audio)} x 2 channels, {length / rate:.2f} s each")

    wet, dry, reloaded = audio["wet"], audio["dry"], audio["reloaded"]
    margin = rate // 10
    early = (input_end + margin, input_end + margin + rate // 2)
    late = (length - rate // 2, length)
    if early[1] > late[0]:
        fail(f"bounce too short for a tail: {length} samples, input ends at {input_end}")

    dry_input = rms(dry, input_start, input_end)
    if db(dry_input) < -40:
        fail(f"dry bounce carries no input: {db(dry_input):.1f} dBFS RMS")
    ok(f"dry bounce carries the recorded noise: {db(dry_input):.1f} dBFS RMS")

    dry_tail = peak(dry, input_end + margin, length)
    if db(dry_tail) > -100:
        fail(f"dry bounce is not silent after the input stops: peak {db(dry_tail):.1f} dBFS")
    ok(f"dry bounce silent after the input stops: peak {db(dry_tail):.1f} dBFS")

    for index, side in enumerate("LR"):
        tail = rms([wet[index]], *early)
        if db(tail) < -60 or db(tail) < db(dry_tail) + 40:
            fail(f"wet bounce has no tail on {side}: {db(tail):.1f} dBFS RMS in the half second after the input")
        ok(f"wet bounce tail on {side}: {db(tail):.1f} dBFS RMS in the half second after the input")

    early_rms, late_rms = rms(wet, *early), rms(wet, *late)
    if db(late_rms) > db(early_rms) - 6:
        fail(f"wet tail does not decay: {db(early_rms):.1f} dBFS then {db(late_rms):.1f} dBFS")
    ok(f"wet tail decays: {db(early_rms):.1f} dBFS, then {db(late_rms):.1f} dBFS in the last half second")

    difference = math.sqrt(sum((a - b) ** 2 for w, r in zip(wet, reloaded) for a, b in zip(w, r)) / (2 * length))
    relative = db(difference) - db(rms(wet, 0, length))
    if relative > -60:
        fail(f"reloaded session renders differently: difference {relative:.1f} dB below the wet bounce")
    ok(f"reloaded session renders as before: difference {relative:.1f} dB relative to the wet bounce")


main()
