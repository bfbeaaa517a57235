#!/usr/bin/env bash
# A folder that already holds 1,000 kept copies (save.sav.bak, save.sav.bak.2 ... .bak.1000), and
# another copy of the game writes save.sav while this one plays: the close keeps that file as
# save.sav.bak.1001 and saves this game, with no error and none of the old copies touched.
# Usage: thousand_kept_copies.sh MOX-EXECUTABLE WM-CLOSE-HELPER
set -euo pipefail

MOX=$1
# shellcheck disable=SC2034 # close_game reads it
WM_CLOSE=$2

# shellcheck source=e2e_lib.sh
. "$(dirname "$0")/e2e_lib.sh"
require_tools Xvfb xdotool
scratch_game_on_xvfb "$MOX" mox-kept-copies

first_saved_game

echo "kept 1" >"$SAVE.bak"
for n in $(seq 2 1000); do
  echo "kept $n" >"$SAVE.bak.$n"
done

start_game
# Another copy's game: the same field with other points, put in place the way a save does.
cp "$SAVE" "$SCRATCH/other.sav"
put_save_field "$SCRATCH/other.sav" points 12345
cp "$SCRATCH/other.sav" "$GAME_DIR/other.tmp"
mv "$GAME_DIR/other.tmp" "$SAVE"

# This game flags a covered cell and is closed.
covered_cell "$SCRATCH/first.sav"
click_cell "$CELL_X" "$CELL_Y" 3
sleep 0.5
close_game window

cmp "$SCRATCH/other.sav" "$SAVE.bak.1001" || fail "the other copy's save.sav is not kept as save.sav.bak.1001"
check_save_layout "$SAVE"
field_bytes "$SAVE"
cell_state "$CELL_X" "$CELL_Y"
[ "$STATE" = flagged ] || fail "save.sav is not this game's: the flag at ($CELL_X, $CELL_Y) is missing"
[ "$(save_field "$SAVE" flags)" -eq $(($(save_field "$SCRATCH/first.sav" flags) + 1)) ] || fail "save.sav has the wrong flag count"
[ "$(save_field "$SAVE" points)" -eq "$(save_field "$SCRATCH/first.sav" points)" ] || fail "save.sav has the other copy's points"
read -r line <"$SAVE.bak"
[ "$line" = "kept 1" ] || fail "save.sav.bak changed"
for n in $(seq 2 1000); do
  read -r line <"$SAVE.bak.$n"
  [ "$line" = "kept $n" ] || fail "save.sav.bak.$n changed"
done
[ ! -e "$SAVE.bak.1002" ] || fail "more than one copy kept"
echo "PASS: the other copy's save.sav kept as save.sav.bak.1001 beside 1,000 older ones; this game in save.sav"
