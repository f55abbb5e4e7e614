#!/usr/bin/env bash
# The install into a home folder that `./velmor demo` makes, and `./velmor uninstall`: in a scratch
# home that already holds other plug-ins, apps and an empty ~/.vst3, the install adds the bundles,
# the app and its desktop entry (the package's entry, run by its full path); the removal then leaves
# the home exactly as it was, apart from what the user put there in between. An install made before
# the list of installed files was kept is removed too.
# Usage: check-user-uninstall.sh <Velmor_artefacts/<config> folder>
set -euo pipefail

fail() { echo "FAIL: $*" >&2; exit 1; }

[[ $# -eq 1 ]] || fail "usage: check-user-uninstall.sh <artefacts folder>"
artefacts=$(realpath -e "$1") || fail "no artefacts folder at $1"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
velmor="$root/velmor"
entry_name=audio.kestrune.velmor.desktop

umask 022
work=$(mktemp -d "${TMPDIR:-/tmp}/velmor-user-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
# A home with a space in its path, so the desktop entry's Exec line has to be quoted.
export HOME="$work/the home"
unset XDG_DATA_HOME
mkdir -p "$HOME/.vst3" "$HOME/.lv2/Other.lv2" "$HOME/.local/share/applications" "$HOME/.config"
echo other >"$HOME/.lv2/Other.lv2/manifest.ttl"
echo other >"$HOME/.local/share/applications/other.desktop"
echo settings >"$HOME/.config/Velmor.settings"

listing() { (cd "$HOME" && find . -printf '%p %y %m\n' | LC_ALL=C sort); }
before=$(listing)

"$root/scripts/user-install.sh" install "$artefacts" >/dev/null
for installed in .vst3/Velmor.vst3/Contents/x86_64-linux/Velmor.so .lv2/Velmor.lv2/manifest.ttl \
                 .lv2/velmor-pedal.lv2/manifest.ttl .lv2/velmor-pedal.lv2/velmor-pedal.so .local/bin/velmor \
                 ".local/share/applications/$entry_name" .local/share/icons/hicolor/scalable/apps/audio.kestrune.velmor.svg; do
    [[ -e "$HOME/$installed" ]] || fail "the install did not put ~/$installed in place"
done
echo "ok: the install put the bundles, the app, its desktop entry and its icon in the home folder"

entry="$HOME/.local/share/applications/$entry_name"
desktop-file-validate "$entry" || fail "the installed desktop entry does not validate"
[[ $(grep '^Exec=' "$entry") == "Exec=\"$HOME/.local/bin/velmor\"" ]] || fail "Exec line: $(grep '^Exec=' "$entry")"
diff <(grep -v '^Exec=' "$root/packaging/$entry_name") <(grep -v '^Exec=' "$entry") >/dev/null \
    || fail "the installed desktop entry differs from the package's beyond its Exec line"
echo "ok: the desktop entry is the package's, valid, and starts the app by its quoted full path"

# Installing again over the first install changes nothing about what the removal takes away.
"$root/scripts/user-install.sh" install "$artefacts" >/dev/null
# Something of the user's in a folder the install created stays, and so does that folder.
echo tool >"$HOME/.local/bin/other-tool"

"$velmor" uninstall >"$work/uninstall.log" || { cat "$work/uninstall.log" >&2; fail "./velmor uninstall failed"; }
expected=$(printf '%s\n' "$before" "./.local/bin d 755" "./.local/bin/other-tool f 644" | LC_ALL=C sort)
if [[ $(listing) != "$expected" ]]; then
    diff <(echo "$expected") <(listing) >&2 || true
    fail "after ./velmor uninstall the home differs from before the install (above: < expected, > found)"
fi
echo "ok: ./velmor uninstall removed exactly what the install added"

"$velmor" uninstall | grep -q "nothing to remove" || fail "a second ./velmor uninstall did not say there was nothing to remove"
echo "ok: a second ./velmor uninstall removes nothing"
# A home an earlier ./velmor demo installed into, before the list was kept and while the app was
# ~/.local/bin/Velmor: installing over it and uninstalling takes all of that away too.
export HOME="$work/old home"
mkdir -p "$HOME/.vst3" "$HOME/.lv2" "$HOME/.local/bin"
before=$(listing)
cp -R "$artefacts/VST3/Velmor.vst3" "$HOME/.vst3/"
cp -R "$artefacts/LV2/Velmor.lv2" "$HOME/.lv2/"
install -m 755 "$artefacts/Standalone/Velmor" "$HOME/.local/bin/Velmor"
"$root/scripts/user-install.sh" install "$artefacts" >/dev/null
"$velmor" uninstall >"$work/uninstall.log" || { cat "$work/uninstall.log" >&2; fail "./velmor uninstall failed"; }
if [[ $(listing) != "$before" ]]; then
    diff <(echo "$before") <(listing) >&2 || true
    fail "after installing over an earlier install and uninstalling, the home differs (above: < expected, > found)"
fi
echo "ok: installing over an earlier install and uninstalling removes the earlier install's app too"
echo "all user install checks passed"
