#!/usr/bin/env bash
# The window at its edges, read off real screenshots of the game under Xvfb: the check box at the
# right end of the bottom strip, a tile missing at start drawn as a placeholder and loaded again
# by choosing the size that is set, and the view repainted at the new pitch once the error box of
# a failed size change has closed.
# Usage: window_edges.sh MOX-EXECUTABLE
set -euo pipefail

MOX=$1
HERE=$(cd "$(dirname "$0")" && pwd)
TITLE="Mox - Sprengflur"
PLACEHOLDER=A0A0A0

# shellcheck source=scratch_game.sh
. "$HERE/scratch_game.sh"
require_tools Xvfb xdotool import convert
scratch_game "$MOX" mox-edges

# A wrong look is counted and the run goes on, so one run shows every fault.
FAULTS=0
wrong() {
  echo "FAIL: $*" >&2
  FAULTS=$((FAULTS + 1))
}

# shellcheck source=../../tools/xvfb.sh
. "$HERE/../../tools/xvfb.sh"
start_xvfb "$SCRATCH" 1280x1024x24 || fail "no X server"

# The game's windows by size, largest first: the main window, then an error box if one is open.
windows() {
  local id
  for id in $(xdotool search --onlyvisible --name "$TITLE" 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$id")"
    echo "$((WIDTH * HEIGHT)) $id"
  done | sort -rn | awk '{print $2}'
}

# Starts the game and waits until AT_LEAST windows of it are on the screen; sets WID, WX, WY,
# WW, WH for the main window.
start_game() {
  local at_least=$1 ids
  (cd "$SCRATCH" && exec "$GAME") >>"$SCRATCH/game.log" 2>&1 &
  GAME_PID=$!
  for _ in $(seq 150); do
    ids=$(windows)
    [ "$(echo "$ids" | grep -c .)" -ge "$at_least" ] && break
    sleep 0.2
  done
  [ "$(echo "$ids" | grep -c .)" -ge "$at_least" ] ||
    fail "expected $at_least windows: $(cat "$SCRATCH/game.log")"
  WID=$(echo "$ids" | head -n1)
  geometry
  sleep 1
}

geometry() {
  eval "$(xdotool getwindowgeometry --shell "$WID")"
  WX=$X WY=$Y WW=$WIDTH WH=$HEIGHT
}

stop_game() {
  kill -TERM "$GAME_PID"
  wait "$GAME_PID" || true
  GAME_PID=""
}

# Closes the error box with its default button, OK.
close_error_box() {
  local box
  for _ in $(seq 50); do
    box=$(windows | sed -n 2p)
    [ -n "$box" ] && break
    sleep 0.2
  done
  [ -n "$box" ] || fail "no error box"
  xdotool windowfocus --sync "$box"
  xdotool key Return
  for _ in $(seq 50); do
    [ -z "$(windows | sed -n 2p)" ] && break
    sleep 0.2
  done
  [ -z "$(windows | sed -n 2p)" ] || fail "the error box did not close"
  sleep 1
}

shot() { import -window root "$SCRATCH/shot.png"; }

# The colour of a screen pixel (of the last shot) or of a pixel of a file, as RRGGBB.
pixel() { convert "$SCRATCH/shot.png" -format "%[hex:p{$1,$2}]" info: | cut -c1-6; }
file_pixel() { convert "$1" -format "%[hex:p{$2,$3}]" info: | cut -c1-6; }

# Opens the tile-size list with a click on the box's arrow, moves DOWN items and takes the item
# with Return, as a player does.
choose_size() {
  xdotool mousemove --window "$WID" 100 30 click 1
  sleep 0.5
  [ "$1" -gt 0 ] && xdotool key --repeat "$1" Down
  xdotool key Return
  sleep 1
}

# Screen position of the middle of cell (0, 0) at pitch S, bars hidden: the paint box sits at
# (2, 50) in the window and is 4 pixels narrower and 118 pixels lower than it.
cell_zero_middle() {
  local s=$1 pw=$((WW - 4)) ph=$((WH - 118))
  MX=$((WX + 2 + s * (pw / s / 2) + s / 2))
  MY=$((WY + 50 + s * (ph / s / 2) + s / 2))
}

# 1. The check box ends the bottom strip at the right, whatever the bars and the width.
check_box_at_right() {
  shot
  local strip_y=$((WY + WH - 48 - 18)) box
  # The bounding box of everything in the strip that is not the strip's background.
  box=$(convert "$SCRATCH/shot.png" -crop "18x18+$((WX + WW - 18))+$strip_y" +repage \
    -format '%k' info:)
  [ "$box" -gt 1 ] || wrong "$1: nothing drawn at the right end of the strip"
  box=$(convert "$SCRATCH/shot.png" -crop "$((WW - 18))x18+$WX+$strip_y" +repage -format '%k' info:)
  [ "$box" -eq 1 ] || wrong "$1: the strip left of its last 18 pixels is not empty ($box colours)"
}

start_game 1
check_box_at_right "at the start"
xdotool mousemove --window "$WID" $((WW - 9)) $((WH - 48 - 9)) click 1
sleep 0.5
xdotool mousemove --window "$WID" $((WW - 9)) $((WH - 48 - 9)) click 1
sleep 0.5
check_box_at_right "after showing and hiding the bars"
xdotool windowsize --sync "$WID" 700 450
sleep 1
geometry
[ "$WW" -eq 700 ] || fail "the window did not become 700 pixels wide"
check_box_at_right "at 700 pixels"
stop_game

# 2. A.bmp (the covered cell) is missing at start: placeholders, then the tile after the file
# is back and the size that is set is chosen again.
mv "$GAME_DIR/images/32x32/A.bmp" "$SCRATCH/A.bmp"
start_game 2
close_error_box
shot
cell_zero_middle 32
[ "$(pixel $MX $MY)" = "$PLACEHOLDER" ] ||
  wrong "a covered cell without its tile shows $(pixel $MX $MY), not the placeholder"
mv "$SCRATCH/A.bmp" "$GAME_DIR/images/32x32/A.bmp"
choose_size 0
shot
WANT=$(file_pixel "$GAME_DIR/images/32x32/A.bmp" 16 16)
[ "$(pixel $MX $MY)" = "$WANT" ] ||
  wrong "choosing the size again did not load A.bmp: $(pixel $MX $MY) instead of $WANT"

# 3. A failed change to 48 pixels: once the box is closed the view shows the new pitch, with
# placeholders for the tiles that kept their 32-pixel pictures.
rm "$GAME_DIR/images/48x48/5.bmp"
choose_size 1
close_error_box
shot
cell_zero_middle 48
[ "$(pixel $MX $MY)" = "$PLACEHOLDER" ] ||
  wrong "after the failed size change the view was not painted at 48 pixels: $(pixel $MX $MY)"
stop_game

[ "$FAULTS" -eq 0 ] || exit 1
echo "PASS: check box at the right end, placeholders, size chosen again, repaint after the box"
