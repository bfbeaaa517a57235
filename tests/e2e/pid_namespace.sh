#!/usr/bin/env bash
# Two copies in one folder, the game in a pid namespace of its own (as in a container or Flatpak)
# where it cannot see the other copy's process: beside it a copy saves game after game without
# pause (the save loop of the reliability tests, through the game's own saving code), while the
# real game starts and closes there again and again, each start cleaning up stale temporary
# files. No save of the saving copy may fail, and the game starts and closes normally each time.
# Once the saving copy is killed mid-save, the next start removes what it left.
# Usage: pid_namespace.sh MOX-EXECUTABLE WM-CLOSE-HELPER SAVE-LOOP
set -euo pipefail

MOX=$1
# shellcheck disable=SC2034 # close_game reads it
WM_CLOSE=$2
SAVE_LOOP=$3
ROUNDS=4

# shellcheck source=e2e_lib.sh
. "$(dirname "$0")/e2e_lib.sh"
require_tools Xvfb xdotool unshare
if ! unshare --pid --fork --mount-proc true >/dev/null 2>&1; then
  echo "SKIP: unshare --pid --fork --mount-proc is not permitted here"
  exit 77
fi
scratch_game "$MOX" mox-pid-namespace
WRITER_PID=""
extra_cleanup() {
  [ -n "$WRITER_PID" ] && kill -KILL "$WRITER_PID" 2>/dev/null
  return 0
}
start_xvfb "$SCRATCH" 1280x1024x24 || fail "no X server"

"$SAVE_LOOP" "$GAME_DIR" 0 >"$SCRATCH/writer.log" 2>&1 &
WRITER_PID=$!
for _ in $(seq 300); do
  [ -s "$GAME_DIR/saved.log" ] && break
  sleep 0.1
done
[ -s "$GAME_DIR/saved.log" ] || fail "the saving copy saved nothing: $(cat "$SCRATCH/writer.log")"

writer_alive() {
  kill -0 "$WRITER_PID" 2>/dev/null || fail "the saving copy ended: $(cat "$SCRATCH/writer.log")"
}

for round in $(seq "$ROUNDS"); do
  before=$(wc -l <"$GAME_DIR/saved.log")
  start_game unshare --pid --fork --mount-proc --kill-child "$GAME"
  close_game window
  writer_alive
  # The saving copy replaced save.sav while the game ran, so the game kept that one aside at its
  # close; 50 MB each, they go here.
  rm -f "$GAME_DIR"/save.sav.bak*
  # The saving copy went on saving while the game started and closed.
  for _ in $(seq 100); do
    [ "$(wc -l <"$GAME_DIR/saved.log")" -gt "$before" ] && break
    sleep 0.1
  done
  [ "$(wc -l <"$GAME_DIR/saved.log")" -gt "$before" ] || fail "round $round: the saving copy stopped saving"
done
kill -KILL "$WRITER_PID"
wait "$WRITER_PID" 2>/dev/null || true
WRITER_PID=""
[ ! -s "$SCRATCH/writer.log" ] || fail "the saving copy reported: $(cat "$SCRATCH/writer.log")"
saves=$(wc -l <"$GAME_DIR/saved.log")
seq 0 $((saves - 1)) | cmp -s - "$GAME_DIR/saved.log" || fail "the saving copy's log has gaps"

# The killed copy holds nothing any more: one more start of the game removes what it left.
start_game unshare --pid --fork --mount-proc --kill-child "$GAME"
close_game window
left=$(find "$GAME_DIR" -maxdepth 1 -name '*.tmp' -printf '%f ')
[ -z "$left" ] || fail "temporary files left: $left"
SAVE=$GAME_DIR/save.sav
check_save_layout "$SAVE"

echo "PASS: $ROUNDS starts and closes in another pid namespace beside $saves saves, none failed"
