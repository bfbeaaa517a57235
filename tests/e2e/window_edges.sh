#!/usr/bin/env bash
# The window at its edges, read off real screenshots of the game under Xvfb: the check box at the
# right end of the bottom strip, a tile missing at start drawn as a placeholder and loaded again
# by choosing the size that is set, and the view repainted at the new pitch once the error box of
# a failed size change has closed.
# Usage: window_edges.sh MOX-EXECUTABLE
set -euo pipefail

MOX=$1
PLACEHOLDER=A0A0A0

# shellcheck source=e2e_lib.sh
. "$(dirname "$0")/e2e_lib.sh"
require_tools Xvfb xdotool import convert
scratch_game "$MOX" mox-edges
start_xvfb "$SCRATCH" 1280x1024x24 || fail "no X server"

# A wrong look is counted and the run goes on, so one run shows every fault.
FAULTS=0
wrong() {
  echo "FAIL: $*" >&2
  FAULTS=$((FAULTS + 1))
}

# Closes the error box with its default button, OK.
close_error_box() {
  local box
  for _ in $(seq 50); do
    box=$(game_windows | sed -n 2p)
    [ -n "$box" ] && break
    sleep 0.2
  done
  [ -n "$box" ] || fail "no error box"
  xdotool windowfocus --sync "$box"
  xdotool key Return
  for _ in $(seq 50); do
    [ -z "$(game_windows | sed -n 2p)" ] && break
    sleep 0.2
  done
  [ -z "$(game_windows | sed -n 2p)" ] || fail "the error box did not close"
  sleep 1
}

shot() { import -window root "$SCRATCH/shot.png"; }

# The colour of a screen pixel (of the last shot) or of a pixel of a file, as RRGGBB.
pixel() { convert "$SCRATCH/shot.png" -format "%[hex:p{$1,$2}]" info: | cut -c1-6; }
file_pixel() { convert "$1" -format "%[hex:p{$2,$3}]" info: | cut -c1-6; }

# Opens the tile-size list with a click on the box's arrow, moves DOWN items and takes the item
# with Return, as a player does.
choose_size() {
  xdotool mousemove --window "$WID" $((SIZE_BOX_X + SIZE_BOX_W - 12)) $((SIZE_BOX_Y + SIZE_BOX_H / 2)) click 1
  sleep 0.5
  [ "$1" -gt 0 ] && xdotool key --repeat "$1" Down
  xdotool key Return
  sleep 1
}

# A new shot; the middle of cell (0, 0) at pitch $1 must show the placeholder, else $2 is wrong.
expect_placeholder() {
  shot
  cell_centre 0 0 "$1"
  [ "$(pixel "$SX" "$SY")" = "$PLACEHOLDER" ] || wrong "$2: $(pixel "$SX" "$SY"), not the placeholder"
}

# 1. The check box ends the bottom strip at the right, whatever the bars and the width.
check_box_at_right() {
  shot
  local box
  # The colours in the check box's square and in the rest of the strip.
  box=$(convert "$SCRATCH/shot.png" -crop "${STRIP_H}x$STRIP_H+$((WX + WW - STRIP_H))+$((WY + STRIP_Y))" \
    +repage -format '%k' info:)
  [ "$box" -gt 1 ] || wrong "$1: nothing drawn at the right end of the strip"
  box=$(convert "$SCRATCH/shot.png" -crop "$((WW - STRIP_H))x$STRIP_H+$WX+$((WY + STRIP_Y))" +repage \
    -format '%k' info:)
  [ "$box" -eq 1 ] || wrong "$1: the strip left of its last $STRIP_H pixels is not empty ($box colours)"
}

start_game
check_box_at_right "at the start"
# Two clicks on the check box: the bars shown, then hidden again.
for _ in 1 2; do
  xdotool mousemove --window "$WID" $((WW - STRIP_H / 2)) $((STRIP_Y + STRIP_H / 2)) click 1
  sleep 0.5
done
check_box_at_right "after showing and hiding the bars"
xdotool windowsize --sync "$WID" 700 450
sleep 1
window_geometry
[ "$WW" -eq 700 ] || fail "the window did not become 700 pixels wide"
check_box_at_right "at 700 pixels"
close_game sigterm

# 2. A.bmp (the covered cell) is missing at start: placeholders, then the tile after the file
# is back and the size that is set is chosen again.
mv "$GAME_DIR/images/32x32/A.bmp" "$SCRATCH/A.bmp"
start_game
wait_windows 2
close_error_box
expect_placeholder 32 "a covered cell without its tile shows the wrong colour"
mv "$SCRATCH/A.bmp" "$GAME_DIR/images/32x32/A.bmp"
choose_size 0
shot
WANT=$(file_pixel "$GAME_DIR/images/32x32/A.bmp" 16 16)
[ "$(pixel "$SX" "$SY")" = "$WANT" ] ||
  wrong "choosing the size again did not load A.bmp: $(pixel "$SX" "$SY") instead of $WANT"

# 3. A failed change to 48 pixels: once the box is closed the view shows the new pitch, with
# placeholders for the tiles that kept their 32-pixel pictures.
rm "$GAME_DIR/images/48x48/5.bmp"
choose_size 1
close_error_box
expect_placeholder 48 "after the failed size change the view was not painted at 48 pixels"
close_game sigterm

[ "$FAULTS" -eq 0 ] || exit 1
echo "PASS: check box at the right end, placeholders, size chosen again, repaint after the box"
