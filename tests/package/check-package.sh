#!/usr/bin/env bash
# The Debian package's own checks, without installing it: lintian finds no error and no warning
# beyond those kept below, the desktop entry and the AppStream data validate, and the package holds
# what it should where hosts and desktops look for it, every program and plug-in built for the
# package's architecture. Given another architecture's package as well (the x86-64 one for arm64's),
# the two must hold the same files, apart from the architecture's name in the VST3 bundle.
# Usage: check-package.sh <velmor_VERSION_ARCH.deb> <version> [<the other architecture's .deb>]
set -euo pipefail

fail() { echo "FAIL: $*" >&2; exit 1; }

[[ $# -eq 2 || $# -eq 3 ]] || fail "usage: check-package.sh <package.deb> <version> [<other package.deb>]"
deb=$(realpath -e "$1" 2>/dev/null) || fail "no package at $1 (build it with ./velmor package)"
version=$2
other=""
if [[ $# -eq 3 ]]; then
    other=$(realpath -e "$3" 2>/dev/null) || fail "no package at $3 to compare with"
fi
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

architecture=$(dpkg-deb -f "$deb" Architecture)
case "$architecture" in
    amd64) vst3_folder=x86_64-linux elf_machine="x86-64" ;;
    arm64) vst3_folder=aarch64-linux elf_machine="ARM aarch64" ;;
    *) fail "no checks for a package for $architecture" ;;
esac

dpkg-deb -x "$deb" "$work/root"
for path in usr/lib/vst3/Velmor.vst3/Contents/$vst3_folder/Velmor.so usr/lib/lv2/Velmor.lv2/manifest.ttl \
            usr/lib/lv2/velmor-pedal.lv2/manifest.ttl usr/lib/lv2/velmor-pedal.lv2/velmor-pedal.so \
            usr/bin/velmor usr/bin/velmor-render usr/share/man/man1/velmor.1.gz usr/share/man/man1/velmor-render.1.gz \
            usr/share/applications/audio.kestrune.velmor.desktop usr/share/metainfo/audio.kestrune.velmor.metainfo.xml \
            usr/share/icons/hicolor/scalable/apps/audio.kestrune.velmor.svg \
            usr/share/doc/velmor/copyright usr/share/doc/velmor/changelog.gz usr/share/doc/velmor/guide.md; do
    [[ -f "$work/root/$path" ]] || fail "the package lacks /$path"
done
echo "ok: the package holds the bundles (the native LV2's too), both programs, their man pages, the desktop entry, icon, AppStream data and the user's guide"

# Every ELF file is built for the package's architecture.
binaries=0
while IFS= read -r -d '' file; do
    description=$(file -b "$file")
    [[ "$description" == ELF* ]] || continue
    [[ "$description" == *"$elf_machine"* ]] || fail "/${file#"$work/root/"} is not built for $architecture: $description"
    binaries=$((binaries + 1))
done < <(find "$work/root" -type f -print0)
[[ $binaries -eq 5 ]] || fail "the package holds $binaries programs and plug-ins, not the five expected"
echo "ok: its $binaries programs and plug-ins are $elf_machine ELF files"

if [[ -n "$other" ]]; then
    other_architecture=$(dpkg-deb -f "$other" Architecture)
    contents() { dpkg-deb -c "$1" | awk '{ print $1, $6 }' | sed -E 's#/Contents/(x86_64|aarch64)-linux/#/Contents/ARCH-linux/#' | sort; }
    if ! diff <(contents "$other") <(contents "$deb") >"$work/contents.diff"; then
        cat "$work/contents.diff" >&2
        fail "the $architecture package's files differ from the $other_architecture package's (above)"
    fi
    echo "ok: it holds the $other_architecture package's $(contents "$deb" | wc -l) entries, with the same modes, apart from the architecture's name"
fi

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
