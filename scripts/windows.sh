#!/usr/bin/env bash
# Velmor for 64-bit Windows, cross-built here with Debian's MinGW-w64 (cmake/x86_64-w64-mingw32.cmake)
# into $VELMOR_BUILD_DIR/windows (default build/windows), and proved under Wine.
#
#   scripts/windows.sh build             Velmor.vst3, the Standalone app Velmor.exe and velmor-render.exe
#   scripts/windows.sh package           the installer, build/windows/Velmor-<version>-win64.exe
#   scripts/windows.sh test [ARGS]       builds those and the tests, and runs the tests under Wine with
#                                        ctest (ARGS go to ctest); the comparisons with Linux need the
#                                        Linux build of `./velmor test` in $VELMOR_BUILD_DIR first
#
# The libraries the framework takes from the system are cross-built once (scripts/windows-libs.sh),
# and the tests run in a Wine prefix of their own, made once, in the build directory.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
parent_build_dir="${VELMOR_BUILD_DIR:-$root/build}"
build_dir="$parent_build_dir/windows"
jobs="${VELMOR_JOBS:-$(nproc)}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"

command="${1:-}"
[[ $# -gt 0 ]] && shift
case "$command" in
    build | package | test) ;;
    *) echo "usage: scripts/windows.sh build|package|test [ctest arguments]" >&2; exit 2 ;;
esac

"$root/scripts/windows-libs.sh" "$parent_build_dir/windows-libs"

# The test build fails on any warning in the project's code, as Linux's does.
werror=OFF
[[ "$command" == test ]] && werror=ON
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMOR_WERROR="$werror" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/x86_64-w64-mingw32.cmake" \
    -DVELMOR_WINDOWS_LIBS="$parent_build_dir/windows-libs/prefix" \
    -DJUCE_DIR=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 \
    -DVELMOR_LINUX_BUILD_DIR="$parent_build_dir" >/dev/null

# Test discovery runs the test programs under Wine as they are built.
export VELMOR_WINEPREFIX="$build_dir/wine"
if [[ "$command" == test && ! -f "$VELMOR_WINEPREFIX/system.reg" ]]; then
    echo "windows: making the Wine prefix the tests run in"
    WINEPREFIX="$VELMOR_WINEPREFIX" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
        /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1
    WINEPREFIX="$VELMOR_WINEPREFIX" wineserver --wait
fi

case "$command" in
    build)
        cmake --build "$build_dir" --parallel "$jobs" --target Velmor_VST3 Velmor_Standalone velmor-render
        echo "windows: $build_dir/Velmor_artefacts/Release/VST3/Velmor.vst3, .../Standalone/Velmor.exe, tools/velmor-render.exe" ;;
    package)
        cmake --build "$build_dir" --parallel "$jobs" --target Velmor_VST3 Velmor_Standalone velmor-render
        (cd "$build_dir" && cpack --config CPackConfig.cmake >/dev/null)
        echo "windows: $build_dir/Velmor-$(sed -n 's/^project(Velmor VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")-win64.exe" ;;
    test)
        cmake --build "$build_dir" --parallel "$jobs" --target velmor_test_targets
        # Wine's own services start with its first program and outlive it, holding on to that
        # program's output: started here, away from ctest's pipes, and stopped at the end.
        WINEPREFIX="$VELMOR_WINEPREFIX" wineserver --persistent
        trap 'WINEPREFIX="$VELMOR_WINEPREFIX" wineserver --kill' EXIT
        "$root/tests/windows/wine.sh" cmd /c exit >/dev/null 2>&1 </dev/null
        ctest --test-dir "$build_dir" --output-on-failure --parallel "$jobs" "$@" ;;
esac
