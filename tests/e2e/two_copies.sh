#!/usr/bin/env bash
# Two copies of the game in one folder where no lock can be had (LOCK-CASE, as unusable_lock
# makes it: a second start hands over to the running game wherever the folder can be held): B
# starts, then A starts, plays and closes, so save.sav is A's game, which B never loaded. When B
# closes, A's game must survive as save.sav.bak beside B's own, and the note at B's close says
# where it went.
# Usage: two_copies.sh MOX-EXECUTABLE WM-CLOSE-HELPER LOCK-CASE [NO-LOCKS-SHIM]
set -euo pipefail

MOX=$1
# shellcheck disable=SC2034 # close_game reads it
WM_CLOSE=$2
LOCK_CASE=$3
# shellcheck disable=SC2034 # unusable_lock reads it
NO_LOCKS=${4:-}

# shellcheck source=e2e_lib.sh
. "$(dirname "$0")/e2e_lib.sh"
require_tools Xvfb xdotool
scratch_game_on_xvfb "$MOX" mox-two-copies
unusable_lock "$LOCK_CASE" "$GAME_DIR"

# A played field, saved by a first run, so both copies find and load a save.sav.
start_game "${RUN_GAME[@]}"
click_cell 0 0
close_game window
check_game_files
keep_game_files

# Copy B starts and loads it.
start_game "${RUN_GAME[@]}"
B_PID=$GAME_PID
B_WID=$WID
extra_cleanup() { [ -z "$B_PID" ] || kill -KILL "$B_PID" 2>/dev/null || true; }

# Copy A starts later, loads the same file, and its window is the new one: it lies on top.
start_game "${RUN_GAME[@]}"
wait_other_window "$B_WID"
# Flags on covered cells: a change for sure (an opening could land on a cell already open, and
# a close writes only a game that changed).
covered_cell "$SCRATCH/first.sav" 1
click_cell "$CELL_X" "$CELL_Y" 3
sleep 1
close_game window
cp "$SAVE" "$SCRATCH/a.sav"

# B plays on and closes: A's save must be kept, not replaced unseen.
GAME_PID=$B_PID WID=$B_WID B_PID=""
window_geometry
covered_cell "$SCRATCH/first.sav" 2
click_cell "$CELL_X" "$CELL_Y" 3
sleep 1
close_game window
check_kept "$SCRATCH/a.sav"
check_game_files
grep -q "save.sav.bak" "$SCRATCH/game.log" || fail "B's close did not say where A's save went"
echo "PASS ($LOCK_CASE): A's save kept as save.sav.bak, B's game in save.sav ($OPENED cells opened)"
