#!/usr/bin/env bash
# No lock can be had on the save folder: mox.lock is a FIFO, a folder, a link to someone's file,
# a dangling link, or the file system has no locks (every flock fails with ENOLCK). The game
# starts without waiting, says on standard error that it plays without the lock, naming
# mox.lock, and shows no box; its autosave and its close save the game; mox.lock is left as it
# was (nothing made or changed through a link).
# Usage: lock_unusable.sh MOX-EXECUTABLE WM-CLOSE-HELPER NO-LOCKS-SHIM CASE
set -euo pipefail

MOX=$1
# shellcheck disable=SC2034 # close_game reads it
WM_CLOSE=$2
# shellcheck disable=SC2034 # unusable_lock reads it
NO_LOCKS=$3
CASE=$4

# shellcheck source=e2e_lib.sh
. "$(dirname "$0")/e2e_lib.sh"
require_tools Xvfb xdotool
scratch_game_on_xvfb "$MOX" "mox-lock-unusable-$CASE"
unusable_lock "$CASE" "$GAME_DIR"

STARTED=$(now_us)
start_game "${RUN_GAME[@]}"
# wait_windows lets the first paint settle for a second.
START_MS=$((($(now_us) - STARTED) / 1000 - 1000))
grep -q "mox.lock\" cannot be locked" "$SCRATCH/game.log" || fail "the start did not say that mox.lock cannot be locked"
[ -z "$BOX" ] || fail "a box came up at the start"

click_cell 0 0
wait_autosaved
check_save_layout "$SAVE"
covered_cell "$DISK_GAME"
click_cell "$CELL_X" "$CELL_Y" 3
sleep 0.5
no_box_within 1
close_game window
check_game_files
field_bytes "$SAVE"
cell_state "$CELL_X" "$CELL_Y"
[ "$STATE" = flagged ] || fail "the flag set before the close is not in save.sav"
check_lock_unchanged "$CASE" "$GAME_DIR"
[ -z "$(find "$GAME_DIR" -maxdepth 1 \( -name '*.tmp' -o -name 'mox.show.*' \))" ] || fail "files left behind: $(names_in "$GAME_DIR")"
echo "PASS ($CASE): started in $START_MS ms without the lock, autosaved and saved at the close;" \
  "mox.lock left as it was"
