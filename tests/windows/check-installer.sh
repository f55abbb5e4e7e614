#!/usr/bin/env bash
# The Windows installer in a scratch Wine prefix (a copy of the tests' prefix): a silent install puts
# the VST3 into Common Files\VST3, the app and velmor-render into Program Files\Kestrune\Velmor, the
# app into the Start menu and Velmor into the list of installed programs; the framework's hosting,
# looking where Windows hosts look, finds and runs the installed VST3; the installed velmor-render
# renders as the built one does. A silent uninstall then leaves none of its files, folders or
# registry keys: the prefix's files and the keys under the vendor's and the uninstall keys are as
# they were before.
#
# usage: check-installer.sh Velmor-<version>-win64.exe VELMOR_RENDER.exe WINDOWS_HOST_TESTS.exe
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
fail() { echo "FAIL: $*" >&2; exit 1; }
[[ $# -eq 3 ]] || fail "usage: check-installer.sh INSTALLER.exe VELMOR_RENDER.exe WINDOWS_HOST_TESTS.exe"
installer=$(realpath -e "$1") || fail "no installer at $1"
built_render=$(realpath -e "$2") || fail "no velmor-render.exe at $2"
host_tests=$(realpath -e "$3") || fail "no Windows host tests at $3"

base_prefix="${VELMOR_WINEPREFIX:?VELMOR_WINEPREFIX names the Wine prefix}"
work=$(mktemp -d "${TMPDIR:-/tmp}/velmor-windows-installer.XXXXXX")
export VELMOR_WINEPREFIX="$work/wine"
cleanup() {
    WINEPREFIX="$VELMOR_WINEPREFIX" wineserver --kill 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
cp -a "$base_prefix" "$VELMOR_WINEPREFIX"
drive_c="$VELMOR_WINEPREFIX/drive_c"
wait_for_wine() { WINEPREFIX="$VELMOR_WINEPREFIX" wineserver --wait; }
wine() { "$here/wine.sh" "$@"; }

# The registry keys an install may touch, as `reg export` writes them (an absent key exports nothing).
registry() {
    local key
    for key in 'HKLM\Software\Kestrune' 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmor' \
               'HKCU\Software\Kestrune' 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmor'; do
        echo "[$key]"
        rm -f "$work/key.reg"
        if wine reg export "$key" 'Z:'"${work//\//\\}"'\key.reg' >/dev/null 2>&1; then
            tr -d '\r\0' <"$work/key.reg"
        fi
    done
}
# The prefix's files and folders, but for those Wine itself keeps changing.
files() { (cd "$drive_c" && find . -path ./windows -prune -o -print | sort); }

wait_for_wine
files >"$work/files-before"
registry >"$work/registry-before"

# Install.
cp "$installer" "$work/installer.exe"
(cd "$work" && wine installer.exe /S) || fail "the silent install failed"
wait_for_wine

vst3="$drive_c/Program Files/Common Files/VST3/Velmor.vst3"
program="$drive_c/Program Files/Kestrune/Velmor"
[[ -f "$vst3/Contents/x86_64-win/Velmor.vst3" ]] || fail "no VST3 module in Common Files\\VST3\\Velmor.vst3"
for file in Velmor.exe velmor-render.exe licence.txt Uninstall.exe; do
    [[ -f "$program/$file" ]] || fail "no $file in Program Files\\Kestrune\\Velmor"
done
[[ ! -e "$program/VST3" ]] || fail "the VST3 bundle's staging folder was left in Program Files"
shortcut=$(find "$drive_c" -path '*Start Menu*' -iname 'Velmor.lnk' -print -quit)
[[ -n "$shortcut" ]] || fail "no Start menu entry for the app"
registry >"$work/registry-installed"
grep -q '"DisplayName"="Velmor' "$work/registry-installed" || fail "Velmor is not in the list of installed programs"
grep -q '"UninstallString"=' "$work/registry-installed" || fail "the installed programs' entry has no uninstaller"
echo "ok: installed into Common Files\\VST3, Program Files\\Kestrune\\Velmor and the Start menu (${shortcut#"$drive_c"/}), and listed as installed"

# The installed VST3, found where Windows hosts look, in the framework's hosting classes (no editor:
# it would remember its size in the user's settings, which stay after an uninstall, as they should).
VELMOR_HOSTED_BUNDLES=installed "$here/../with-display.sh" "$here/wine.sh" "$host_tests" --gtest_filter='HostedBundles.*-HostedBundles.EditorOpensFromTheHostedInstance' \
    >"$work/hosted.log" 2>&1 || { tail -n 30 "$work/hosted.log" >&2; fail "the installed VST3 failed the hosted-bundle checks"; }
echo "ok: the framework's hosting finds the installed VST3 where Windows hosts look, and it passes the hosted-bundle checks"

# The installed velmor-render renders as the built one.
cp "$built_render" "$work/built-render.exe"
(cd "$work" && wine built-render.exe --ir --program 21 built.wav >/dev/null) || fail "the built velmor-render did not render"
(cd "$work" && wine 'C:\Program Files\Kestrune\Velmor\velmor-render.exe' --ir --program 21 installed.wav >/dev/null) \
    || fail "the installed velmor-render did not render"
cmp -s "$work/built.wav" "$work/installed.wav" || fail "the installed velmor-render renders differently from the built one"
rm -f "$work"/*.wav
echo "ok: the installed velmor-render renders the built one's bytes"

# Uninstall: nothing of it is left.
wine 'C:\Program Files\Kestrune\Velmor\Uninstall.exe' /S || fail "the silent uninstall failed"
wait_for_wine
# The uninstaller runs from a copy of itself in %TEMP%, which Windows deletes at the next restart,
# as the uninstaller asks it to: restart.
wine wineboot --restart >/dev/null 2>&1 || fail "Wine did not restart"
wait_for_wine
files >"$work/files-after"
registry >"$work/registry-after"
diff "$work/files-before" "$work/files-after" >"$work/files.diff" || { cat "$work/files.diff" >&2; fail "the uninstall left files or folders behind"; }
diff "$work/registry-before" "$work/registry-after" >"$work/registry.diff" || { cat "$work/registry.diff" >&2; fail "the uninstall left registry keys behind"; }
echo "ok: the silent uninstall left no file, folder or registry key of Velmor's"
