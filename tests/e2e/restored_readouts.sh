#!/usr/bin/env bash
# A saved game started again shows its own counts and density in the tool strip from the first
# paint, read off a screenshot: "Offen: 55", "Punkte: 31" and "Bomben: Viel" for a game saved at
# 55 open cells, 31 points and the density "Viel" (one cell in 3), while the density box offers
# "Standard" for the next game.
# Usage: restored_readouts.sh MOX-EXECUTABLE WM-CLOSE-HELPER
set -euo pipefail

MOX=$1
# shellcheck disable=SC2034 # close_game reads it
WM_CLOSE=$2

# shellcheck source=e2e_lib.sh
. "$(dirname "$0")/e2e_lib.sh"
require_tools Xvfb xdotool import convert tesseract
scratch_game_on_xvfb "$MOX" mox-restored-readouts
new_save "$SAVE" points=31 open=55 ratio=3 cells=1
printf '\x10' >>"$SAVE"

start_game
# The tool strip in two parts at four times their size, read as blocks of text: the boxes with
# their labels, and the column of the three read-outs.
import -window "$WID" "$SCRATCH/window.png"
TEXT=""
for part in "$(scaled 344)x$(scaled "$TOOL_BAR_H")+0+0" "$((WW - $(scaled 346)))x$(scaled "$TOOL_BAR_H")+$(scaled 346)+0"; do
  convert "$SCRATCH/window.png" -crop "$part" +repage -resize 400% -colorspace Gray "$SCRATCH/part.png"
  TEXT+=$(OMP_THREAD_LIMIT=1 tesseract "$SCRATCH/part.png" - --psm 6 2>/dev/null | tr '\n' ' ')
done
for shown in "Offen: 55" "Punkte: 31" "Bomben: Viel" "Standard"; do
  [[ $TEXT == *"$shown"* ]] || fail "the tool strip does not show '$shown': it reads '$TEXT'"
done
for wrong in "Offen: 0" "Punkte: 0" "Bomben: Standard"; do
  [[ $TEXT != *"$wrong "* ]] || fail "the tool strip shows '$wrong' for the restored game: '$TEXT'"
done
close_game window
echo "PASS: the restored game's read-outs at the start: $TEXT"
