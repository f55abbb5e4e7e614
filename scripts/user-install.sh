#!/usr/bin/env bash
# Installs Velmor for the current user from a build's artefacts, or removes exactly what such an
# install added: the plug-in bundles in ~/.vst3 and ~/.lv2 (the framework's LV2 and the native one), the standalone app as ~/.local/bin/velmor,
# and its desktop entry and icon under ~/.local/share. The install keeps a list of what it added,
# folders it had to create included, so the removal takes away nothing else.
# Usage: user-install.sh install ARTEFACTS_DIR    (the build's Velmor_artefacts/<config> folder)
#        user-install.sh uninstall
set -euo pipefail

fail() { echo "user-install: $*" >&2; exit 1; }

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
app_id=audio.kestrune.velmor
data_home="${XDG_DATA_HOME:-$HOME/.local/share}"
record_dir="$data_home/velmor"
record="$record_dir/user-install.list"

# Where each item goes, in the order they are installed.
vst3="$HOME/.vst3/Velmor.vst3"
lv2="$HOME/.lv2/Velmor.lv2"
native_lv2="$HOME/.lv2/velmor-pedal.lv2"
app="$HOME/.local/bin/velmor"
desktop_entry="$data_home/applications/$app_id.desktop"
icon="$data_home/icons/hicolor/scalable/apps/$app_id.svg"
items=("$vst3" "$lv2" "$native_lv2" "$app" "$desktop_entry" "$icon")
legacy_app="$HOME/.local/bin/Velmor"   # the app's name in home-folder installs before this list

# The desktop entry's Exec value for the app's path: quoted when it holds a space or another
# character the format reserves. Characters it would need escaped are refused before anything is
# installed.
exec_value() {
    local path=$1
    if [[ "$path" =~ ^[A-Za-z0-9_./+-]+$ ]]; then
        printf '%s' "$path"
    else
        printf '"%s"' "$path"
    fi
}
check_home_path() {
    case "$app" in
        *[\\\"\`\$%]*|*$'\n'*) fail "cannot write a desktop entry for '$app': the path holds one of \\ \" \` \$ % or a line break" ;;
    esac
}

# Creates a folder and its missing parents, noting each one created.
created_dirs=()
make_dir() {
    local dir=$1
    [[ -d "$dir" ]] && return
    make_dir "$(dirname "$dir")"
    mkdir "$dir"
    created_dirs+=("$dir")
}

install_for_user() {
    local artefacts=$1
    [[ -d "$artefacts/VST3/Velmor.vst3" && -d "$artefacts/LV2/Velmor.lv2" && -d "$artefacts/NativeLV2/velmor-pedal.lv2" \
        && -x "$artefacts/Standalone/Velmor" ]] \
        || fail "no built plug-ins in '$artefacts' (build them first: ./velmor build)"
    check_home_path

    # Folders created by an earlier install stay on the list. An install from before the list was
    # kept put the app in as ~/.local/bin/Velmor: that goes on the list too.
    local earlier_dirs=() earlier_items=()
    if [[ -f "$record" ]]; then
        mapfile -t earlier_dirs < <(sed -n 's/^dir //p' "$record")
        mapfile -t earlier_items < <(sed -n 's/^item //p' "$record")
    elif [[ -f "$legacy_app" ]]; then
        earlier_items=("$legacy_app")
    fi

    for item in "${items[@]}" "$record"; do
        make_dir "$(dirname "$item")"
    done

    rm -rf "$vst3" "$lv2" "$native_lv2"
    cp -R "$artefacts/VST3/Velmor.vst3" "$vst3"
    cp -R "$artefacts/LV2/Velmor.lv2" "$lv2"
    cp -R "$artefacts/NativeLV2/velmor-pedal.lv2" "$native_lv2"
    install -m 755 "$artefacts/Standalone/Velmor" "$app"
    # The package's desktop entry, started by its full path: ~/.local/bin may not be on the
    # desktop session's search path.
    local exec_line
    exec_line="Exec=$(exec_value "$app")"
    awk -v line="$exec_line" '/^Exec=/ { print line; next } { print }' "$root/packaging/$app_id.desktop" >"$desktop_entry.tmp"
    mv "$desktop_entry.tmp" "$desktop_entry"
    install -m 644 "$root/packaging/$app_id.svg" "$icon"

    {
        for dir in "${earlier_dirs[@]}" "${created_dirs[@]}"; do echo "dir $dir"; done
        for item in "${earlier_items[@]}" "${items[@]}"; do echo "item $item"; done
    } | awk '!seen[$0]++' >"$record.tmp"
    mv "$record.tmp" "$record"

    echo "Installed:"
    echo "  VST3           $vst3"
    echo "  LV2            $lv2"
    echo "  LV2 (native)   $native_lv2"
    echo "  Standalone     $app"
    echo "  Desktop entry  $desktop_entry"
    echo "  Icon           $icon"
}

is_known_item() {
    local known
    for known in "${items[@]}" "$legacy_app"; do
        [[ "$1" == "$known" ]] && return 0
    done
    return 1
}

uninstall_for_user() {
    local removed=() dirs=() items_to_remove=()
    if [[ -f "$record" ]]; then
        mapfile -t items_to_remove < <(sed -n 's/^item //p' "$record")
        mapfile -t dirs < <(sed -n 's/^dir //p' "$record")
    else
        # An install from before the list was kept: the same places, and the app's former name.
        items_to_remove=("${items[@]}" "$legacy_app")
    fi

    for item in "${items_to_remove[@]}"; do
        # Only the places an install uses: a damaged list removes nothing else.
        is_known_item "$item" || continue
        if [[ -e "$item" || -L "$item" ]]; then
            rm -rf -- "$item"
            removed+=("$item")
        fi
    done
    rm -f -- "$record"
    # Folders the install created, deepest first, when nothing else has been put in them since.
    local dir
    while IFS= read -r dir; do
        [[ -n "$dir" ]] && rmdir -- "$dir" 2>/dev/null || true
    done < <(printf '%s\n' "${dirs[@]}" | awk '{ print length($0) "\t" $0 }' | sort -rn | cut -f2-)

    if [[ ${#removed[@]} -eq 0 ]]; then
        echo "Velmor is not installed for this user: nothing to remove."
    else
        echo "Removed:"
        printf '  %s\n' "${removed[@]}"
    fi
}

case "${1:-}" in
    install)   [[ $# -eq 2 ]] || fail "usage: user-install.sh install ARTEFACTS_DIR"; install_for_user "$2" ;;
    uninstall) [[ $# -eq 1 ]] || fail "usage: user-install.sh uninstall"; uninstall_for_user ;;
    *) fail "usage: user-install.sh install ARTEFACTS_DIR | uninstall" ;;
esac
