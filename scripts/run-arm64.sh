#!/usr/bin/env bash
# Runs a 64-bit ARM Linux program here, under qemu-user: binfmt_misc is not mounted on these
# machines, so the emulator is called by name. With Debian's multiarch C library for arm64
# installed (scripts/install-deps.sh), the program's own loader in /lib finds its libraries in the
# multiarch folders; without it, the cross compiler's C library runs it (enough for the engine's
# programs, which need nothing else). The arm64 build's emulator (cmake/aarch64-linux-gnu.cmake).
set -euo pipefail
if [[ -e /lib/ld-linux-aarch64.so.1 ]]; then
    exec qemu-aarch64 "$@"
fi
exec qemu-aarch64 -L /usr/aarch64-linux-gnu "$@"
