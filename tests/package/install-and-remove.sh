#!/usr/bin/env bash
# The Debian package installed into this system as a user would install it, then removed: lilv and
# the framework's hosting classes find the system copies where hosts look, the host tests pass on
# them, the installed velmor-render renders like the built one, and `dpkg -r` leaves no file behind.
# The machine is left as it was found, whatever happens: the package is removed on every exit.
# Needs root (or sudo without a password), and refuses to run when velmor is already installed.
# Usage: install-and-remove.sh <velmor_VERSION_ARCH.deb> <velmor_host_tests> <built velmor-render>
set -euo pipefail

fail() { echo "FAIL: $*" >&2; exit 1; }

[[ $# -eq 3 ]] || fail "usage: install-and-remove.sh <package.deb> <velmor_host_tests> <velmor-render>"
deb=$(realpath -e "$1" 2>/dev/null) || fail "no package at $1 (build it with ./velmor package)"
host_tests=$(realpath -e "$2") || fail "no host tests at $2"
built_render=$(realpath -e "$3") || fail "no velmor-render at $3"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
uri=https://kestrune.audio/plugins/velmor

as_root=()
if [[ $(id -u) -ne 0 ]]; then
    sudo -n true 2>/dev/null || fail "installing the package needs root or sudo without a password"
    as_root=(sudo -n)
fi
if dpkg-query -W -f='${Status}' velmor 2>/dev/null | grep -q ' installed$'; then
    fail "velmor is already installed on this machine; this check installs and removes it, so it leaves an installed copy alone"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/velmor-package-install.XXXXXX")
chmod 755 "$work"
installed=false
clean_up() {
    if $installed; then
        "${as_root[@]}" dpkg -r velmor >"$work/remove.log" 2>&1 || cat "$work/remove.log" >&2
    fi
    rm -rf "$work"
}
trap clean_up EXIT

# Every path in the folders a package may touch, to compare after the removal.
system_files() {
    find /usr /etc /opt /var/lib/dpkg/info -xdev -print 2>/dev/null | LC_ALL=C sort
}
system_files >"$work/before.txt"

installed=true
"${as_root[@]}" dpkg -i "$deb" >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; fail "dpkg -i $(basename "$deb")"; }
dpkg-query -W -f='${Status}' velmor | grep -q ' installed$' || fail "dpkg lists velmor as not installed after dpkg -i"
echo "ok: dpkg -i installed $(dpkg-query -W -f='${Package} ${Version}' velmor)"

# Nothing of the user's may count: a private home, and lilv's default search path.
export HOME="$work/home"
unset LV2_PATH VST3_PATH XDG_DATA_HOME XDG_CONFIG_HOME
mkdir -p "$HOME"
lv2ls | grep -qx "$uri" || fail "lv2ls does not list $uri"
bundle=$(lv2info "$uri" | sed -n 's/^[[:space:]]*Bundle:[[:space:]]*//p' | sort -u)
[[ "$bundle" == "file:///usr/lib/lv2/Velmor.lv2/" ]] || fail "lilv finds Velmor in '$bundle', not in /usr/lib/lv2/Velmor.lv2"
echo "ok: lv2ls lists Velmor, and lilv finds it in /usr/lib/lv2/Velmor.lv2"
for native in https://kestrune.audio/plugins/velmor-pedal/stereo https://kestrune.audio/plugins/velmor-pedal/mono; do
    lv2ls | grep -qx "$native" || fail "lv2ls does not list the native LV2's $native"
    bundle=$(lv2info "$native" | sed -n 's/^[[:space:]]*Bundle:[[:space:]]*//p' | sort -u)
    [[ "$bundle" == "file:///usr/lib/lv2/velmor-pedal.lv2/" ]] || fail "lilv finds $native in '$bundle'"
done
echo "ok: lv2ls lists the native LV2's two plug-ins, in /usr/lib/lv2/velmor-pedal.lv2"

VELMOR_HOSTED_BUNDLES=installed JUCE_FONT_PATH=/usr/share/fonts/truetype/dejavu \
    "$here/../with-display.sh" "$host_tests" >"$work/host-tests.log" 2>&1 \
    || { cat "$work/host-tests.log" >&2; fail "the host tests fail on the installed copies"; }
grep -q '^\[ *OK \] HostedBundles.InstalledCopiesAreWhereHostsLook' "$work/host-tests.log" \
    || { cat "$work/host-tests.log" >&2; fail "the host tests did not check the installed copies"; }
echo "ok: the host tests find /usr/lib/vst3/Velmor.vst3 and the installed LV2 plug-in and pass on them ($(grep -E '^\[  PASSED  \]' "$work/host-tests.log"))"

# The installed renderer against the built one, the same settings through the same code; and
# through the installed VST3 bundle, which renders sample for sample like the linked processor.
render=/usr/bin/velmor-render
[[ $("$render" --version) == "velmor-render $(dpkg-deb -f "$deb" Version)" ]] || fail "$render --version: $("$render" --version)"
"$(dirname "$built_render")/velmor-demo-signal" "$work/dry.wav"
"$render" "$work/dry.wav" "$work/installed.wav" --program "LARGE HALL" --tail
"$built_render" "$work/dry.wav" "$work/built.wav" --program "LARGE HALL" --tail
"$render" "$work/dry.wav" "$work/installed-vst3.wav" --program "LARGE HALL" --tail --plugin /usr/lib/vst3/Velmor.vst3
cmp -s "$work/installed.wav" "$work/built.wav" || fail "the installed velmor-render renders differently from the built one"
cmp -s "$work/installed-vst3.wav" "$work/built.wav" || fail "the installed VST3 renders differently from the built velmor-render"
[[ $(stat -c %s "$work/installed.wav") -gt $(stat -c %s "$work/dry.wav") ]] || fail "the render has no tail"
echo "ok: the installed velmor-render renders LARGE HALL like the built one, itself and through the installed VST3"
man -w velmor-render >/dev/null 2>&1 || fail "man finds no page for velmor-render"
man -w velmor >/dev/null 2>&1 || fail "man finds no page for velmor"
echo "ok: man finds the pages of velmor and velmor-render"

installed=false
"${as_root[@]}" dpkg -r velmor >"$work/remove.log" 2>&1 || { cat "$work/remove.log" >&2; fail "dpkg -r velmor"; }
if dpkg-query -W -f='${Status}' velmor 2>/dev/null | grep -q ' installed$'; then
    fail "velmor is still installed after dpkg -r"
fi
system_files >"$work/after.txt"
if ! diff "$work/before.txt" "$work/after.txt" >"$work/left.txt"; then
    cat "$work/left.txt" >&2
    fail "the system's files differ after dpkg -r from before dpkg -i (above: < gone, > new)"
fi
echo "ok: dpkg -r velmor removed it, and no file is left behind or missing"
echo "all install and remove checks passed"
