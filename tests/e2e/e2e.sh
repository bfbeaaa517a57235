#!/usr/bin/env bash
# The real game in a scratch copy of its folder under Xvfb: one click, a normal close, the two
# game files checked, then a second start that must restore the same field.
# Usage: e2e.sh MOX-EXECUTABLE WM-CLOSE-HELPER window|sigterm
set -euo pipefail

MOX=$1
# shellcheck disable=SC2034 # close_game reads it
WM_CLOSE=$2
HOW=$3

# shellcheck source=e2e_lib.sh
. "$(dirname "$0")/e2e_lib.sh"
require_tools Xvfb xdotool
scratch_game_on_xvfb "$MOX" mox-e2e

# First run: open the cell in the middle of the field, then close the way this run tests.
start_game
click_cell 0 0
sleep 1
close_game "$HOW"
check_game_files
keep_game_files

# Second run: no input at all; the field is restored and saved again unchanged.
start_game
close_game "$HOW"
check_restored
[ ! -e "$SCRATCH/save.sav" ] && [ ! -e "$SCRATCH/hscore.sav" ] || fail "the game wrote into its working folder"

echo "PASS ($HOW): $OPENED cells opened, $CELLS cells saved, high score $HIGH"
