#!/usr/bin/env bash
# What the start cannot use costs the player nothing else. A played field is saved, then one
# thing is broken and the game started again: an error box tells what failed, and after OK the
# game plays and the close saves.
#   high-score-short   hscore.sav of 4 bytes       the field is loaded, a click plays; the close
#   high-score-fifo    hscore.sav a FIFO           keeps hscore.sav aside as hscore.sav.bak and
#                                                  writes a new one with the game's score
#   tile-empty         images/32x32/5.bmp empty    the field is loaded, a click plays; the close
#   images-missing     no images folder            saves it in place (no save.sav.bak)
#   bomb-ratio-max     a 39-byte save.sav of ratio the load refuses it; one click on the new
#   bomb-ratio-minus-one 2^31-1, or -1             field ends at once (an older game flooded
#                                                  for minutes); the close keeps the file aside
# Usage: start_failures.sh MOX-EXECUTABLE WM-CLOSE-HELPER CASE
set -euo pipefail

MOX=$1
# shellcheck disable=SC2034 # close_game reads it
WM_CLOSE=$2
CASE=$3

# shellcheck source=e2e_lib.sh
. "$(dirname "$0")/e2e_lib.sh"
require_tools Xvfb xdotool import convert tesseract
scratch_game_on_xvfb "$MOX" "mox-start-$CASE"

# Every cell open in the field of save.sav OLD is open in NEW, with the same content. Cells that
# NEW made beyond OLD's (an empty first column) are no cells of OLD's.
check_field_kept() {
  local missing
  missing=$(paste <(cell_bytes "$1") <(cell_bytes "$2") |
    awk -F '\t' '$1 != "" && $1 < 16 && $2 != $1 { n++ } END { print n + 0 }')
  [ "$missing" -eq 0 ] || fail "$missing cells open in the loaded field are not open in the saved one" \
    "($(save_field "$1" cells) cells and $(save_field "$1" open) open loaded, $(save_field "$2" cells) and" \
    "$(save_field "$2" open) saved)"
}

# A saved game of one covered cell: no points, flags or open cells, the bomb ratio RATIO.
saved_game_with_ratio() {
  new_save "$SAVE" ratio="$1" cells=1
  printf '\x10' >>"$SAVE"
}

# The field that the second start finds.
first_saved_game

case $CASE in
  high-score-short)
    printf 'abcd' >"$HSCORE"
    EXPECTED="Stream read error" ;;
  high-score-fifo)
    rm "$HSCORE"
    mkfifo "$HSCORE"
    EXPECTED="Unable to open file" ;;
  tile-empty)
    : >"$GAME_DIR/images/32x32/5.bmp"
    EXPECTED="Invalid bitmap file" ;;
  images-missing)
    rm -r "$GAME_DIR/images"
    EXPECTED="Unable to open file" ;;
  bomb-ratio-max)
    saved_game_with_ratio 2147483647
    EXPECTED="Invalid bomb ratio" ;;
  bomb-ratio-minus-one)
    saved_game_with_ratio -1
    EXPECTED="Invalid bomb ratio" ;;
  *) fail "unknown case $CASE" ;;
esac
[ -p "$HSCORE" ] || cp -a "$HSCORE" "$SCRATCH/planted.hscore"
cp "$SAVE" "$SCRATCH/planted.sav"
[ "$(stat -c %s "$SAVE")" -eq $((SAVE_HEADER_SIZE + 1)) ] || [ "${CASE#bomb-ratio}" = "$CASE" ] ||
  fail "the planted save.sav is not a header and one cell"

start_game
wait_box 20
box_text
case $BOX_TEXT in
  *"$EXPECTED"*) ;;
  *) fail "the error box says '$BOX_TEXT', not '$EXPECTED'" ;;
esac
answer_box ok
no_box_within 1

case $CASE in
  bomb-ratio-*)
    # The refused game is not played: the new field opens at the middle.
    click_cell 0 0
    ;;
  *)
    covered_cell "$SCRATCH/first.sav"
    click_cell "$CELL_X" "$CELL_Y"
    ;;
esac
sleep 0.5
close_game window
check_save_layout "$SAVE"
POINTS=$(save_field "$SAVE" points)

case $CASE in
  bomb-ratio-*)
    cmp "$SCRATCH/planted.sav" "$SAVE.bak" || fail "the refused save.sav was not kept as save.sav.bak"
    [ "$(save_field "$SAVE" ratio)" -eq "$(save_field "$SCRATCH/first.sav" ratio)" ] ||
      fail "the new field has bomb ratio $(save_field "$SAVE" ratio), not the one chosen"
    [ "$(save_field "$SAVE" open)" -ge 9 ] || fail "the click on the new field opened $(save_field "$SAVE" open) cells"
    ;;
  *)
    [ ! -e "$SAVE.bak" ] || fail "the loaded field was kept aside as save.sav.bak"
    check_field_kept "$SCRATCH/first.sav" "$SAVE"
    field_bytes "$SAVE"
    cell_state "$CELL_X" "$CELL_Y"
    [ "$STATE" = open ] || fail "the click on ($CELL_X, $CELL_Y) was not played"
    [ "$(save_field "$SAVE" open)" -gt "$(save_field "$SCRATCH/first.sav" open)" ] || fail "no more cells open after the click"
    ;;
esac

case $CASE in
  high-score-short)
    cmp "$SCRATCH/planted.hscore" "$HSCORE.bak" || fail "the 4-byte hscore.sav was not kept as hscore.sav.bak" ;;
  high-score-fifo)
    [ -p "$HSCORE.bak" ] || fail "the FIFO was not kept as hscore.sav.bak" ;;
  *)
    [ ! -e "$HSCORE.bak" ] || fail "a readable hscore.sav was kept aside" ;;
esac
whole_high_score "$HSCORE" || fail "no whole hscore.sav after the close"
HIGH=$(save_field "$HSCORE" high)
# One click: the high score is the larger of the one read and the game's points; with no score
# read, the game's points.
EXPECTED_HIGH=$POINTS
case $CASE in
  high-score-*) ;;
  *) FIRST_HIGH=$(save_field "$SCRATCH/first.hscore" high)
     [ "$FIRST_HIGH" -le "$POINTS" ] || EXPECTED_HIGH=$FIRST_HIGH ;;
esac
[ "$HIGH" -eq "$EXPECTED_HIGH" ] || fail "hscore.sav holds $HIGH instead of $EXPECTED_HIGH"
echo "PASS ($CASE): told '$BOX_TEXT'; then $(save_field "$SAVE" open) cells open, $POINTS points, high score $HIGH"
