#!/usr/bin/env bash
# The Debian package's own checks, without installing it: lintian finds no error and no warning
# beyond those kept below, the desktop entry and the AppStream data validate, and the package holds
# what it should where hosts and desktops look for it.
# Usage: check-package.sh <velmor_VERSION_ARCH.deb> <version>
set -euo pipefail

fail() { echo "FAIL: $*" >&2; exit 1; }

[[ $# -eq 2 ]] || fail "usage: check-package.sh <package.deb> <version>"
deb=$(realpath -e "$1" 2>/dev/null) || fail "no package at $1 (build it with ./velmor package)"
version=$2
for tool in lintian appstreamcli desktop-file-validate dpkg-deb; do
    command -v "$tool" >/dev/null || fail "$tool not found (scripts/install-deps.sh installs it)"
done

# Warnings lintian may give that are kept, each with its reason, as "tag  reason". None today.
kept_warnings=(
)

work=$(mktemp -d "${TMPDIR:-/tmp}/velmor-package-check.XXXXXX")
trap 'rm -rf "$work"' EXIT

# lintian: its full report (informational tags too) is printed; errors and warnings fail.
suppress=$(printf '%s\n' "${kept_warnings[@]}" | awk 'NF { printf "%s%s", sep, $1; sep = "," }')
lintian_args=(--display-info --pedantic --fail-on error,warning)
[[ -n "$suppress" ]] && lintian_args+=(--suppress-tags "$suppress")
echo "lintian ${lintian_args[*]} $(basename "$deb"):"
status=0
lintian "${lintian_args[@]}" "$deb" >"$work/lintian.txt" 2>&1 || status=$?
grep -v '^running with root privileges' "$work/lintian.txt" || true
[[ $status -eq 0 ]] || fail "lintian reports errors or warnings (above)"
echo "ok: lintian reports no error and no warning ($(grep -c '^[IP]: ' "$work/lintian.txt" || true) informational or pedantic notes)"

[[ $(dpkg-deb -f "$deb" Package) == velmor ]] || fail "the package is named $(dpkg-deb -f "$deb" Package)"
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "the package's version is $(dpkg-deb -f "$deb" Version), the project's $version"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libasound2 libfreetype6 libexpat1; do
    [[ "$depends" == *"$library ("* ]] || fail "Depends lacks $library: $depends"
done
echo "ok: velmor $version, depending on the libraries its binaries link: $depends"

dpkg-deb -x "$deb" "$work/root"
for path in usr/lib/vst3/Velmor.vst3/Contents/x86_64-linux/Velmor.so usr/lib/lv2/Velmor.lv2/manifest.ttl \
            usr/bin/velmor usr/bin/velmor-render usr/share/man/man1/velmor.1.gz usr/share/man/man1/velmor-render.1.gz \
            usr/share/applications/audio.kestrune.velmor.desktop usr/share/metainfo/audio.kestrune.velmor.metainfo.xml \
            usr/share/icons/hicolor/scalable/apps/audio.kestrune.velmor.svg \
            usr/share/doc/velmor/copyright usr/share/doc/velmor/changelog.gz usr/share/doc/velmor/guide.md; do
    [[ -f "$work/root/$path" ]] || fail "the package lacks /$path"
done
echo "ok: the package holds the bundles, both programs, their man pages, the desktop entry, icon, AppStream data and the user's guide"

# Every picture the guide shows lies beside it.
doc="$work/root/usr/share/doc/velmor"
pictures=$(grep -o '!\[[^]]*\]([^)]*)' "$doc/guide.md" | sed 's/.*(\(.*\))/\1/')
[[ -n "$pictures" ]] || fail "the guide shows no picture"
for picture in $pictures; do
    [[ -f "$doc/$picture" ]] || fail "the guide shows $picture, which the package lacks"
done
echo "ok: the guide's pictures are installed beside it:" $pictures

desktop-file-validate "$work/root/usr/share/applications/audio.kestrune.velmor.desktop" || fail "desktop-file-validate"
echo "ok: desktop-file-validate passes"
metainfo="$work/root/usr/share/metainfo/audio.kestrune.velmor.metainfo.xml"
appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli validate"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the AppStream data names no release $version"
echo "ok: appstreamcli validate passes"
echo "all package checks passed"
