#!/usr/bin/env bash
# Another process holds mox.lock and does not answer: the game starts within seconds and plays
# without the lock, its autosave writes what was played, Neustart does not freeze the window,
# and SIGTERM ends it within seconds with the game on disk.
#   flock         `flock mox.lock sleep 600` holds it
#   stopped-copy  a copy of the game that holds the folder was stopped (SIGSTOP); let go on
#                 (SIGCONT) and ended afterwards, it keeps the other game's save.sav aside and
#                 saves its own. It runs on Qt's offscreen platform: an X client stopped at any
#                 moment may hold a grab of the X server, which would stop every other client.
# Usage: lock_held_elsewhere.sh MOX-EXECUTABLE WM-CLOSE-HELPER CASE
set -euo pipefail

MOX=$1
# shellcheck disable=SC2034 # close_game reads it
WM_CLOSE=$2
CASE=$3

# shellcheck source=e2e_lib.sh
. "$(dirname "$0")/e2e_lib.sh"
require_tools Xvfb xdotool flock
scratch_game_on_xvfb "$MOX" "mox-lock-held-$CASE"
HOLDER_PID=""
extra_cleanup() {
  [ -z "$HOLDER_PID" ] || kill -KILL "$HOLDER_PID" 2>/dev/null
  return 0
}

# Seconds, to a tenth, since $1 (microseconds).
seconds_since() {
  awk -v d=$(($(now_us) - $1)) 'BEGIN { printf "%.1f", d / 1e6 }'
}

case $CASE in
  flock)
    : >"$GAME_DIR/mox.lock"
    # As `flock mox.lock sleep 600`, in one process that holds it: killed, nothing stays.
    (
      exec 9<"$GAME_DIR/mox.lock" >/dev/null 2>&1
      flock 9
      exec sleep 600
    ) &
    HOLDER_PID=$!
    for _ in $(seq 50); do
      flock -n "$GAME_DIR/mox.lock" true || break
      sleep 0.1
    done
    flock -n "$GAME_DIR/mox.lock" true && fail "flock does not hold mox.lock"
    ;;
  stopped-copy)
    (cd "$SCRATCH" && QT_QPA_PLATFORM=offscreen exec "$GAME") >>"$SCRATCH/game.log" 2>&1 &
    HOLDER_PID=$!
    for _ in $(seq 100); do
      [ -e "$GAME_DIR/mox.lock" ] && ! flock -n "$GAME_DIR/mox.lock" true && break
      sleep 0.1
    done
    flock -n "$GAME_DIR/mox.lock" true && fail "the first copy does not hold mox.lock"
    kill -STOP "$HOLDER_PID"
    ;;
  *) fail "unknown case $CASE" ;;
esac

STARTED=$(now_us)
start_game
START_S=$(seconds_since "$STARTED")
grep -q "mox.lock\" is held by a program that does not answer" "$SCRATCH/game.log" ||
  fail "the start did not say that it plays without the lock"

# Play, saved by the autosave without the lock.
click_cell 0 0
wait_autosaved
covered_cell "$DISK_GAME"
click_cell "$CELL_X" "$CELL_Y" 3
wait_saved_flag "$CELL_X" "$CELL_Y" "the autosave"
HIGH_BEFORE=$(save_field "$HSCORE" high)

# Neustart: the window answers at once, and the new field is what the autosave writes next.
RESTARTED=$(now_us)
click_restart
wait_fresh_game_saved
RESTART_S=$(seconds_since "$RESTARTED")
click_cell 3 2 3
sleep 0.3

# SIGTERM: over within seconds, the flag of the new game on disk.
ENDING=$(now_us)
request_close sigterm
for _ in $(seq 100); do
  kill -0 "$GAME_PID" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$GAME_PID" 2>/dev/null && fail "the game still runs 10 s after SIGTERM"
END_S=$(seconds_since "$ENDING")
wait_game_end
check_save_layout "$SAVE"
field_bytes "$SAVE"
cell_state 3 2
[ "$STATE" = flagged ] || fail "the flag set after Neustart is not in save.sav after SIGTERM"
[ "$(save_field "$HSCORE" high)" -ge "$HIGH_BEFORE" ] || fail "the high score went down"

if [ "$CASE" = stopped-copy ]; then
  # The stopped copy goes on and closes: the other game's save.sav is kept, its own written.
  cp "$SAVE" "$SCRATCH/other.sav"
  kill -CONT "$HOLDER_PID"
  GAME_PID=$HOLDER_PID HOLDER_PID=""
  close_game sigterm
  check_kept "$SCRATCH/other.sav"
  check_save_layout "$SAVE"
fi
echo "PASS ($CASE): started in $START_S s, autosaved without the lock, Neustart on disk after" \
  "$RESTART_S s, ended $END_S s after SIGTERM with the game saved"
