#!/usr/bin/env bash
# The real game in a scratch copy of its folder under Xvfb: one click, a normal close, the two
# game files checked, then a second start that must restore the same field.
# Usage: e2e.sh MOX-EXECUTABLE WM-CLOSE-HELPER window|sigterm
set -euo pipefail

MOX=$1
WM_CLOSE=$2
HOW=$3
HERE=$(cd "$(dirname "$0")" && pwd)
TITLE="Mox - Sprengflur"

# shellcheck source=scratch_game.sh
. "$HERE/scratch_game.sh"
require_tools Xvfb xdotool
scratch_game "$MOX" mox-e2e

# shellcheck source=../../tools/xvfb.sh
. "$HERE/../../tools/xvfb.sh"
# shellcheck source=game_files.sh
. "$HERE/game_files.sh"
start_xvfb "$SCRATCH" 1280x1024x24 || fail "no X server"

# Starts the game and sets WID to its window, once the window is on the screen.
start_game() {
  (cd "$SCRATCH" && exec "$GAME") >>"$SCRATCH/game.log" 2>&1 &
  GAME_PID=$!
  WID=$(timeout 30 xdotool search --sync --onlyvisible --name "$TITLE" | head -n1) ||
    fail "no window \"$TITLE\": $(cat "$SCRATCH/game.log")"
  # Let the first paint finish before any input.
  sleep 1
}

# Closes the game the way this run tests and waits for it to end with exit code 0.
close_game() {
  case $HOW in
    window) "$WM_CLOSE" "$WID" ;;
    sigterm) kill -TERM "$GAME_PID" ;;
    *) fail "unknown way of closing: $HOW" ;;
  esac
  wait_game_end
}

SAVE=$GAME_DIR/save.sav
HSCORE=$GAME_DIR/hscore.sav
[ ! -e "$SAVE" ] && [ ! -e "$HSCORE" ] || fail "the scratch folder is not fresh"

# First run: open the cell in the middle of the field, then close.
start_game
read -r WIN_W WIN_H < <(xdotool getwindowgeometry --shell "$WID" | awk -F= '/^WIDTH=/{w=$2} /^HEIGHT=/{h=$2} END{print w, h}')
# The paint box fills the window between the 48-pixel tool bar and the two bottom strips
# (18 + 48 pixels), inside a 2-pixel sunken border.
CLICK_X=$((WIN_W / 2))
CLICK_Y=$((48 + 2 + (WIN_H - 48 - 18 - 48 - 4) / 2))
xdotool mousemove --window "$WID" "$CLICK_X" "$CLICK_Y" click 1
sleep 1
close_game

check_game_files "$SAVE" "$HSCORE"
cp "$SAVE" "$SCRATCH/first.sav"
cp "$HSCORE" "$SCRATCH/first.hscore"

# Second run: no input at all; the field is restored and saved again unchanged.
start_game
close_game
cmp "$SCRATCH/first.sav" "$SAVE" || fail "the restored field was not saved unchanged"
cmp "$SCRATCH/first.hscore" "$HSCORE" || fail "the high score changed without play"
[ ! -e "$SCRATCH/save.sav" ] && [ ! -e "$SCRATCH/hscore.sav" ] || fail "the game wrote into its working folder"

echo "PASS ($HOW): $OPENED cells opened, $CELLS cells saved, high score $HIGH"
