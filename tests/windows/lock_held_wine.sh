#!/usr/bin/env bash
# Another Windows program holds mox.lock and does not answer (hold_lock.exe, LockFileEx on the
# byte the game locks): Mox.exe starts within seconds and plays without the lock, its autosave
# writes what was played, Neustart does not freeze the window, and the close (taskkill, as at a
# log-off) ends it within seconds with the game on disk.
# Usage: lock_held_wine.sh PORTABLE-DIR HOLD-LOCK-EXE
# WINEPREFIX, when set, names a prepared prefix to copy.
set -euo pipefail

PORTABLE=$1
HOLD_LOCK=$2

# shellcheck source=../e2e/e2e_lib.sh
. "$(dirname "$0")/../e2e/e2e_lib.sh"
# shellcheck source=wine_display.sh
. "$(dirname "$0")/wine_display.sh"
require_tools Xvfb xdotool wine wineserver

make_scratch mox-lock-held-wine
HOLDER_PID=""
extra_cleanup() {
  [ -z "$HOLDER_PID" ] || kill -KILL "$HOLDER_PID" 2>/dev/null
  stop_wine_display
}
start_wine_display "$SCRATCH" || fail "no X server"

copy_portable_game "$PORTABLE"

wine "$HOLD_LOCK" "$(winepath -w "$GAME_DIR/mox.lock")" >"$SCRATCH/holder.log" 2>&1 &
HOLDER_PID=$!
for _ in $(seq 100); do
  grep -q held "$SCRATCH/holder.log" && break
  kill -0 "$HOLDER_PID" 2>/dev/null || fail "hold_lock ended: $(cat "$SCRATCH/holder.log")"
  sleep 0.1
done
grep -q held "$SCRATCH/holder.log" || fail "hold_lock took no lock"

STARTED=$(now_us)
start_game wine "$GAME"
START_MS=$((($(now_us) - STARTED) / 1000))

# Play, saved by the autosave without the lock.
click_cell 0 0
wait_autosaved
covered_cell "$DISK_GAME"
click_cell "$CELL_X" "$CELL_Y" 3
wait_saved_flag "$CELL_X" "$CELL_Y" "the autosave"

# Neustart: the new field is what the autosave writes next.
click_restart
wait_fresh_game_saved
click_cell 3 2 3
sleep 0.3

ENDING=$(now_us)
close_game taskkill
END_MS=$((($(now_us) - ENDING) / 1000))
[ "$END_MS" -lt 10000 ] || fail "the close took $END_MS ms"
check_save_layout "$SAVE"
field_bytes "$SAVE"
cell_state 3 2
[ "$STATE" = flagged ] || fail "the flag set after Neustart is not in save.sav after the close"
kill -0 "$HOLDER_PID" 2>/dev/null || fail "hold_lock ended before the test did"
echo "PASS: Mox.exe under wine beside a program holding mox.lock: window after $START_MS ms," \
  "autosaved, Neustart on disk, closed in $END_MS ms with the game saved"
