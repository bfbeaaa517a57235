#!/usr/bin/env bash
# Two copies of the Windows game in one folder under wine where no lock can be had (mox.lock a
# folder; wherever the folder can be held a second start hands over instead): B starts, A starts
# later, plays and closes, so save.sav is A's game, which B never loaded; when B closes, A's game
# must survive as save.sav.bak beside B's own, and B's note on standard error says where it
# went. Both play by flagging covered cells: an opening could land on a cell that the first
# opening opened already, and a close writes only a game that changed. A runs as a copy of
# Mox.exe under another name (MoxA.exe, same folder, same files), so that taskkill closes the one
# copy and not the other.
# Usage: two_copies_wine.sh PORTABLE-DIR
# WINEPREFIX, when set, names a prepared prefix to copy.
set -euo pipefail

PORTABLE=$1

# shellcheck source=../e2e/e2e_lib.sh
. "$(dirname "$0")/../e2e/e2e_lib.sh"
# shellcheck source=wine_display.sh
. "$(dirname "$0")/wine_display.sh"
require_tools Xvfb xdotool wine wineserver

make_scratch mox-two-copies-wine
B_PID=""
extra_cleanup() {
  [ -n "$B_PID" ] && kill -KILL "$B_PID" 2>/dev/null
  stop_wine_display
}
start_wine_display "$SCRATCH" || fail "no X server"

GAME_DIR=$SCRATCH/Mox-win64
cp -r "$PORTABLE" "$GAME_DIR"
cp "$GAME_DIR/Mox.exe" "$GAME_DIR/MoxA.exe"
game_files "$GAME_DIR"
GAME=$GAME_DIR/Mox.exe
unusable_lock directory "$GAME_DIR"

# A played field, saved by a first run, so both copies find and load a save.sav.
start_game wine "$GAME"
click_cell 0 0
sleep 1
close_game taskkill
check_game_files
keep_game_files

# Copy B starts and loads it.
start_game wine "$GAME"
B_PID=$GAME_PID
B_WID=$WID

# Copy A starts later and loads the same file; its window is the other one.
GAME=$GAME_DIR/MoxA.exe
start_game wine "$GAME"
wait_other_window "$B_WID"
covered_cell "$SCRATCH/first.sav" 1
click_cell "$CELL_X" "$CELL_Y" 3
sleep 1
close_game taskkill
field_bytes "$SAVE"
cell_state "$CELL_X" "$CELL_Y"
[ "$STATE" = flagged ] || fail "A's flag at ($CELL_X, $CELL_Y) is not in save.sav after A's close"
cp "$SAVE" "$SCRATCH/a.sav"

# B plays on and closes: A's save must be kept, not replaced unseen.
GAME=$GAME_DIR/Mox.exe
GAME_PID=$B_PID WID=$B_WID B_PID=""
window_geometry
covered_cell "$SCRATCH/first.sav" 2
click_cell "$CELL_X" "$CELL_Y" 3
sleep 1
close_game taskkill
check_kept "$SCRATCH/a.sav"
check_game_files
check_lock_unchanged directory "$GAME_DIR"
grep -q "save.sav.bak" "$SCRATCH/game.log" || fail "B's close did not say where A's save went"
echo "PASS: Mox.exe under wine: A's save kept as save.sav.bak, B's game in save.sav"
