#!/usr/bin/env python3
"""The native LV2 rendered by lilv's lv2apply (no host features, one frame a run) gives the linked
velmor-render's output sample for sample, for a table of rates, layouts, presets and control values.

usage: check-renders.py VELMOR-RENDER BUNDLE SCRATCH-FOLDER [LV2APPLY...]
LV2APPLY is the command that runs lv2apply (default: lv2apply; for another instruction set, its
emulator and the program)."""
import os
import random
import struct
import subprocess
import sys

STEREO = "https://kestrune.audio/plugins/velmor-pedal/stereo"
MONO = "https://kestrune.audio/plugins/velmor-pedal/mono"

# Controls by hand: each one's value for the plug-in and for velmor-render, which refuses values out
# of range (there the end of the range, which the plug-in must clamp to).
EVERY_CONTROL = [("predelay", "100", "100"), ("decay", "3.5", "3.5"), ("size", "40", "40"), ("damping", "5000", "5000"),
                 ("lowcut", "200", "200"), ("diffusion", "60", "60"), ("width", "80", "80"), ("mix", "50", "50"),
                 ("output", "-6", "-6"), ("model", "2", "2"), ("intensity", "7", "7")]
OFF_THE_STEPS = [("predelay", "33.33", "33.33"), ("decay", "2.345", "2.345"), ("size", "33.33", "33.33"),
                 ("damping", "1234.5", "1234.5"), ("width", "66.66", "66.66"), ("output", "-7.77", "-7.77")]
OUT_OF_RANGE = [("decay", "100", "20"), ("predelay", "-5", "0"), ("model", "9", "4"), ("mix", "150", "100"),
                ("output", "40", "12"), ("lowcut", "5", "20"), ("intensity", "12", "9")]

# name, plug-in, rate, channels, controls, program (1 to 50, through its preset)
CASES = [
    ("defaults 44.1 kHz stereo", STEREO, 44100, 2, [], None),
    ("defaults 48 kHz stereo", STEREO, 48000, 2, [], None),
    ("defaults 88.2 kHz stereo", STEREO, 88200, 2, [], None),
    ("defaults 96 kHz stereo", STEREO, 96000, 2, [], None),
    ("defaults 176.4 kHz stereo", STEREO, 176400, 2, [], None),
    ("defaults 192 kHz stereo", STEREO, 192000, 2, [], None),
    ("defaults 44.1 kHz mono", MONO, 44100, 1, [], None),
    ("defaults 96 kHz mono", MONO, 96000, 1, [], None),
    ("defaults 192 kHz mono", MONO, 192000, 1, [], None),
    ("every control by hand", STEREO, 48000, 2, EVERY_CONTROL, None),
    ("every control by hand, mono", MONO, 96000, 1, EVERY_CONTROL, None),
    ("values between the steps", STEREO, 44100, 2, OFF_THE_STEPS, None),
    ("freeze on", STEREO, 48000, 2, [("freeze", "1", "on")], None),
    ("enabled off", STEREO, 48000, 2, [("enabled", "0", None)], None),
    ("enabled off, mono", MONO, 44100, 1, [("enabled", "0", None)], None),
    ("out of range", STEREO, 96000, 2, OUT_OF_RANGE, None),
] + [("program %d through its preset" % p, STEREO, 48000, 2, [], p) for p in (1, 13, 24, 37, 41, 50)] + [
    ("program 20 through its preset, mono", MONO, 44100, 1, [], 20),
    ("program 45 through its preset at 192 kHz", STEREO, 192000, 2, [], 45),
]


def write_wav(path, rate, channels, frames):
    """Float samples: noise bursts and a click, so that the reverb's input and its tail both show."""
    rng = random.Random(rate * 10 + channels)
    samples = []
    for i in range(frames):
        for c in range(channels):
            burst = (i + 700 * c) % (rate // 4) < rate // 40
            samples.append(0.0 if not burst else (rng.random() - 0.5) * 0.6)
        if i == frames // 2:
            samples[-channels:] = [0.9] * channels
    data = struct.pack("<%df" % len(samples), *samples)
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " + struct.pack(
        "<IHHIIHH", 16, 3, channels, rate, rate * channels * 4, channels * 4, 32) + b"data" + struct.pack("<I", len(data))
    with open(path, "wb") as f:
        f.write(header + data)


def wav_data(path):
    """The format's channel count and the data chunk's bytes."""
    with open(path, "rb") as f:
        blob = f.read()
    if blob[:4] != b"RIFF" or blob[8:12] != b"WAVE":
        raise ValueError(path + " is not a WAV file")
    pos, channels, data = 12, None, None
    while pos + 8 <= len(blob):
        kind, size = blob[pos:pos + 4], struct.unpack("<I", blob[pos + 4:pos + 8])[0]
        body = blob[pos + 8:pos + 8 + size]
        if kind == b"fmt ":
            channels = struct.unpack("<H", body[2:4])[0]
        elif kind == b"data":
            data = body
        pos += 8 + size + (size & 1)
    return channels, data


def preset_values(bundle, plugin, program):
    """The port values of a program's preset, as the bundle's presets file holds them."""
    stem = "mono" if plugin == MONO else "stereo"
    triples = subprocess.run(["sordi", "-o", "ntriples", os.path.join(bundle, "presets-%s.ttl" % stem)],
                             check=True, capture_output=True, text=True).stdout.splitlines()
    prefix = "<%s/preset/%02d-" % (plugin, program)
    ports = [line.split()[2] for line in triples if line.startswith(prefix) and "lv2core#port>" in line]
    values = {}
    for node in ports:
        fields = {}
        for line in triples:
            if line.startswith(node + " "):
                predicate, value = line.split(" ", 2)[1], line.split(" ", 2)[2]
                fields[predicate.rsplit("#", 1)[1].rstrip(">")] = value.split('"')[1]
        values[fields["symbol"]] = fields["value"]
    if len(values) != 11:
        raise ValueError("preset %d of %s has %d port values" % (program, plugin, len(values)))
    return values


def main():
    if len(sys.argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    render, bundle, scratch = sys.argv[1:4]
    lv2apply = sys.argv[4:] or ["lv2apply"]
    os.makedirs(scratch, exist_ok=True)
    environment = dict(os.environ, LV2_PATH=os.path.dirname(os.path.abspath(bundle)))

    failures = 0
    for number, (name, plugin, rate, channels, controls, program) in enumerate(CASES):
        dry = os.path.join(scratch, "dry-%d-%d.wav" % (rate, channels))
        if not os.path.exists(dry):
            write_wav(dry, rate, channels, rate * 6 // 10)
        expected, hosted = (os.path.join(scratch, "%s-%02d.wav" % (who, number)) for who in ("render", "lv2apply"))

        plugin_controls, render_settings = [], []
        if program is not None:
            plugin_controls += sorted(preset_values(bundle, plugin, program).items())
            render_settings += ["--program", str(program)]
        for symbol, plugin_value, render_value in controls:
            plugin_controls.append((symbol, plugin_value))
            render_settings += ["--set", "bypass=on" if symbol == "enabled" else "%s=%s" % (symbol, render_value)]

        subprocess.run([render, dry, expected] + render_settings, check=True, stdout=subprocess.DEVNULL)
        command = lv2apply + ["-i", dry, "-o", hosted]
        for symbol, value in plugin_controls:
            command += ["-c", symbol, value]
        subprocess.run(command + [plugin], check=True, env=environment, stdout=subprocess.DEVNULL)

        (render_channels, a), (hosted_channels, b) = wav_data(expected), wav_data(hosted)
        if render_channels != channels or hosted_channels != channels or a != b or len(a) == 0:
            first = next((i // 4 for i in range(0, min(len(a), len(b)), 4) if a[i:i + 4] != b[i:i + 4]), None)
            print("FAIL %s: %d and %d channels, %d and %d bytes, first differing sample %s" % (
                name, render_channels, hosted_channels, len(a), len(b), first))
            failures += 1
        else:
            print("ok   %s" % name)
    print("%d of %d renders equal velmor-render's" % (len(CASES) - failures, len(CASES)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
