#!/usr/bin/env bash
# The real game in a scratch copy of its folder under Xvfb: one click, a normal close, the two
# game files checked, then a second start that must restore the same field. With no-utf8, the
# game's folder is named with bytes that are no UTF-8 (Linux allows any but the slash): the
# window must show the game's own tiles without an error box, and the files go into that folder.
# Usage: e2e.sh MOX-EXECUTABLE WM-CLOSE-HELPER window|sigterm [no-utf8]
set -euo pipefail

MOX=$1
# shellcheck disable=SC2034 # close_game reads it
WM_CLOSE=$2
HOW=$3
FOLDER=game
[ "${4:-}" = no-utf8 ] && FOLDER=$(printf 'Spiel \xff\xe4')

# shellcheck source=e2e_lib.sh
. "$(dirname "$0")/e2e_lib.sh"
require_tools Xvfb xdotool
[ "$FOLDER" = game ] || require_tools import convert
scratch_game_on_xvfb "$MOX" mox-e2e "$FOLDER"

# The covered tile of the game's own art at cell (1, 1), its face and its light upper edge,
# and no error box: the tiles were found.
check_own_tiles() {
  local at tile=$GAME_DIR/images/32x32/A.bmp
  [ -z "$BOX" ] || fail "an error box at the start"
  import -window "$WID" "$SCRATCH/shot.png"
  cell_centre 1 1
  for at in 16 2; do
    [ "$(convert "$SCRATCH/shot.png" -format "%[hex:p{$((CX - 16 + at)),$((CY - 16 + at))}]" info:)" = \
      "$(convert "$tile" -format "%[hex:p{$at,$at}]" info:)" ] ||
      fail "cell (1, 1) does not show the covered tile at its pixel ($at, $at)"
  done
}

# First run: open the cell in the middle of the field, then close the way this run tests.
start_game
[ "$FOLDER" = game ] || check_own_tiles
click_cell 0 0
sleep 1
close_game "$HOW"
check_game_files
keep_game_files

# Second run: no input at all; the field is restored and saved again unchanged.
start_game
close_game "$HOW"
check_restored
{ [ ! -e "$SCRATCH/save.sav" ] && [ ! -e "$SCRATCH/hscore.sav" ]; } || fail "the game wrote into its working folder"

echo "PASS ($HOW${4:+, $4}): $OPENED cells opened, $CELLS cells saved, high score $HIGH"
