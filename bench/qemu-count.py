#!/usr/bin/env python3
"""Instructions a program executed under qemu-user, from a log of `qemu-aarch64 -d in_asm,exec,nochain`:
each translation block's guest instructions (logged once, when it is translated) times the number of
times it ran (one "Trace" line per run; nochain keeps blocks from running one another unlogged).

usage: bench/qemu-count.py [--by-function] LOG    prints the count (or the count per function)
"""
import re
import sys

trace = re.compile(r"^Trace \d+: 0x[0-9a-f]+ \[[0-9a-f]+/([0-9a-f]+)/")
instruction = re.compile(r"^0x([0-9a-f]+):\s")


def count(path, by_function=False):
    size = {}  # block start address -> guest instructions in it
    function = {}  # block start address -> the function qemu names for it
    runs = {}
    name = ""
    block_start = None
    with open(path, "r", errors="replace") as log:
        for line in log:
            if line.startswith("Trace"):
                match = trace.match(line)
                if match:
                    address = int(match.group(1), 16)
                    runs[address] = runs.get(address, 0) + 1
                block_start = None
            elif line.startswith("IN:"):
                block_start = -1
                name = line[3:].strip() or "?"
            elif block_start is not None:
                match = instruction.match(line)
                if match:
                    if block_start == -1:
                        block_start = int(match.group(1), 16)
                        size[block_start] = 0
                        function[block_start] = name
                    size[block_start] += 1
                elif not line.strip():
                    block_start = None
    missing = [address for address in runs if address not in size]
    if missing:
        sys.exit("qemu-count: %d blocks ran without being logged, e.g. 0x%x" % (len(missing), missing[0]))
    if not by_function:
        return sum(size[address] * times for address, times in runs.items())
    totals = {}
    for address, times in runs.items():
        totals[function[address]] = totals.get(function[address], 0) + size[address] * times
    return totals


if __name__ == "__main__":
    arguments = sys.argv[1:]
    by_function = arguments[:1] == ["--by-function"]
    if by_function:
        arguments = arguments[1:]
    if len(arguments) != 1:
        sys.exit(__doc__.strip().splitlines()[-1])
    if by_function:
        for name, instructions in sorted(count(arguments[0], True).items(), key=lambda item: -item[1]):
            print("%14d %s" % (instructions, name))
    else:
        print(count(arguments[0]))
