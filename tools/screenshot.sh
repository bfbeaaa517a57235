#!/usr/bin/env bash
# Takes the README's picture of the game: the built game in a scratch copy of its folder under
# Xvfb, a few cells opened and one flag set, the window cut out of the screen.
# SCALE is the display scale the game runs at (QT_SCALE_FACTOR); the picture is in device pixels.
# Usage: tools/screenshot.sh [BUILD-DIR [OUTPUT-PNG [SCALE]]]
#        (defaults: build, docs/screenshot.png, 1)
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
OUT=${2:-$ROOT/docs/screenshot.png}
SCALE=${3:-1}

# shellcheck source=../tests/e2e/e2e_lib.sh
. "$ROOT/tests/e2e/e2e_lib.sh"
require_tools Xvfb xdotool import
[ -x "$BUILD/Mox" ] || fail "no game at $BUILD/Mox: build it first (make build)"

# The build folder's own save files stay untouched: the game runs from a copy.
scratch_game "$BUILD/Mox" mox-shot
start_xvfb "$SCRATCH" 1920x1200x24 || fail "no X server"
QT_SCALE_FACTOR=$SCALE start_game

# Cells counted from the middle one.
click() {
  click_cell "$@"
  sleep 0.3
}
click 0 0
click 5 -3
click -5 3
# Flags near the corners, where the first opening rarely reaches.
click 6 -4 3
click -6 4 3
xdotool mousemove --window "$WID" $((WW - $(scaled 20))) "$(scaled 20)"
sleep 0.5

mkdir -p "$(dirname "$OUT")"
import -window root -crop "${WW}x${WH}+${WX}+${WY}" +repage "$OUT"
close_game sigterm
echo "wrote $OUT (${WW}x${WH})"
