#!/usr/bin/env bash
# Rewrites the parts of the user's guide that the code's tables give: the tables of controls and
# factory programs and the picture's legend in docs/guide.md (the words in each table's last column
# are kept, row by row), and docs/editor-parts.png, the editor's picture with its parts numbered.
# Review the result with git diff; rows of a control or program new to the code get empty words,
# which the plug-in tests then ask for.
#
#   scripts/write-guide.sh                    rewrite from the stored picture docs/editor.png
#   scripts/write-guide.sh --editor-picture   first render docs/editor.png again (the editor at its
#                                             opening size, LARGE HALL loaded, signal in the meters)
#
# Builds the plug-in tests in $VELMOR_BUILD_DIR (default build), which the check runs in.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
new_picture=false
case "${1:-}" in
    "") ;;
    --editor-picture) new_picture=true ;;
    *) echo "write-guide: unknown option '$1' (try --editor-picture)" >&2; exit 2 ;;
esac

build_dir="${VELMOR_BUILD_DIR:-$root/build}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
export JUCE_FONT_PATH="${JUCE_FONT_PATH:-/usr/share/fonts/truetype/dejavu}"
# The tests are switched on whatever the last command left (./velmor build leaves them off).
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMOR_BUILD_TESTS=ON >/dev/null
cmake --build "$build_dir" --target velmor_plugin_tests >/dev/null

tests="$build_dir/tests/velmor_plugin_tests"
if $new_picture; then
    VELMOR_WRITE_EDITOR_PNG="$root/docs/editor.png" "$tests" --gtest_filter='EditorSnapshot.*' >/dev/null
fi
VELMOR_WRITE_GUIDE=1 "$tests" --gtest_filter='UserGuide*' >/dev/null || {
    echo "write-guide: written, but the guide still lacks something (run the plug-in tests' UserGuide* for why)" >&2
    exit 1
}
echo "write-guide: docs/guide.md and docs/editor-parts.png written"
