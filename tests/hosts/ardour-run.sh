# What the Ardour session tests share (ardour-session.sh, ardour-native-session.sh), sourced by
# them: a throwaway home for Ardour, and its Lua session tool run on a script.

# Ardour's settings, caches and plug-in paths in a private home under FOLDER: the user's plug-in
# folders, caches and settings are never touched, and only what the test puts there counts.
use_private_ardour_home() {
    export HOME="$1/home"
    export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share" XDG_STATE_HOME="$HOME/.local/state"
    # Ardour adds these to its plug-in search paths.
    unset VST3_PATH LV2_PATH LADSPA_PATH VST_PATH LXVST_PATH
}

# Runs `ardour7-lua SCRIPT ARGS...` with its output in LOG, shown in full only on failure (Ardour
# prints much besides the checks), then the checks' lines.
# Usage: run_ardour_lua LOG SCRIPT ARGS...
run_ardour_lua() {
    local log=$1 status=0 ardour_lua
    shift
    ardour_lua=$(command -v ardour7-lua) || fail "ardour7-lua not found (Debian package ardour)"
    timeout 180 stdbuf -oL "$ardour_lua" "$@" </dev/null >"$log" 2>&1 || status=$?
    if [[ $status -ne 0 ]]; then
        cat "$log" >&2
        case $status in
            124) fail "ardour7-lua timed out" ;;
            1) fail "the session script stopped (see above)" ;;
            *) fail "ardour7-lua exited with status $status (a crash if above 128)" ;;
        esac
    fi
    grep -E '^(ok|FAIL): ' "$log"
}
