#!/usr/bin/env bash
# Takes the README's picture of the game: the built game in a scratch copy of its folder under
# Xvfb, a few cells opened and one flag set, the window cut out of the screen.
# Usage: tools/screenshot.sh [BUILD-DIR [OUTPUT-PNG]]   (defaults: build, docs/screenshot.png)
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
OUT=${2:-$ROOT/docs/screenshot.png}
TITLE="Mox - Sprengflur"

for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (make deps-test installs it)" >&2; exit 1; }
done
[ -x "$BUILD/Mox" ] || { echo "no game at $BUILD/Mox: build it first (make build)" >&2; exit 1; }

# The build folder's own save files stay untouched: the game runs from a copy.
SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/mox-shot.XXXXXX")
XVFB_PID=""
GAME_PID=""
cleanup() {
  [ -n "$GAME_PID" ] && kill -KILL "$GAME_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$SCRATCH"
}
trap cleanup EXIT
mkdir "$SCRATCH/game"
cp "$BUILD/Mox" "$SCRATCH/game/"
cp -r "$BUILD/images" "$SCRATCH/game/"

# shellcheck source=xvfb.sh
. "$ROOT/tools/xvfb.sh"
start_xvfb "$SCRATCH" 1024x768x24

(cd "$SCRATCH" && exec "$SCRATCH/game/Mox") >"$SCRATCH/game.log" 2>&1 &
GAME_PID=$!
WID=$(timeout 30 xdotool search --sync --onlyvisible --name "$TITLE" | head -n1) ||
  { echo "no game window: $(cat "$SCRATCH/game.log")" >&2; exit 1; }
sleep 1

eval "$(xdotool getwindowgeometry --shell "$WID")"
# The middle of the field view; the tiles are 32 pixels at the start.
MID_X=$((WIDTH / 2))
MID_Y=$((48 + 2 + (HEIGHT - 48 - 18 - 48 - 4) / 2))
click() { # cell offset from the middle in X and Y, mouse button
  xdotool mousemove --window "$WID" $((MID_X + $1 * 32)) $((MID_Y + $2 * 32)) click "$3"
  sleep 0.3
}
click 0 0 1
click 5 -3 1
click -5 3 1
# Flags near the corners, where the first opening rarely reaches.
click 6 -4 3
click -6 4 3
xdotool mousemove --window "$WID" $((WIDTH - 20)) 20
sleep 0.5

mkdir -p "$(dirname "$OUT")"
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$OUT"
kill -TERM "$GAME_PID"
wait "$GAME_PID" || true
GAME_PID=""
echo "wrote $OUT (${WIDTH}x${HEIGHT})"
