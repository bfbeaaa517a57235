#!/usr/bin/env bash
# A second start on the save folder of a game that runs, under a window manager (openbox): the
# running game's window comes to the front and is the active one (_NET_ACTIVE_WINDOW), the second
# process ends by itself within a few seconds with exit code 0 and a line on standard error,
# and the folder is exactly as it was (no game file written, no request left); the first game
# plays on and its close saves its own game.
#   covered        another window (xmessage) is in front of the game and active
#   minimized      the game's window is minimized
#   pid-namespace  the second start runs in a pid namespace of its own (a container, Flatpak),
#                  where the running game's process cannot be seen
#   at-once        three copies started at the same moment on an empty folder: one window, the
#                  other two hand over to it
# Usage: second_start.sh MOX-EXECUTABLE WM-CLOSE-HELPER CASE
set -euo pipefail

MOX=$1
# shellcheck disable=SC2034 # close_game reads it
WM_CLOSE=$2
CASE=$3

# shellcheck source=e2e_lib.sh
. "$(dirname "$0")/e2e_lib.sh"
require_tools Xvfb xdotool xprop xwininfo openbox
[ "$CASE" != covered ] || require_tools xmessage
if [ "$CASE" = pid-namespace ] && ! unshare --pid --fork --mount-proc true >/dev/null 2>&1; then
  echo "SKIP: unshare --pid --fork --mount-proc is not permitted here"
  exit 77
fi
scratch_game_on_xvfb "$MOX" "mox-second-start-$CASE"
WM_PID="" OTHER_PID="" PIDS=()
extra_cleanup() {
  [ ${#PIDS[@]} -eq 0 ] || kill -KILL "${PIDS[@]}" 2>/dev/null
  [ -z "$OTHER_PID" ] || kill "$OTHER_PID" 2>/dev/null
  [ -z "$WM_PID" ] || kill "$WM_PID" 2>/dev/null
  return 0
}
start_window_manager

# Starts the game once more, waits for its end (at most LIMIT seconds): SECOND_STATUS,
# SECOND_MS, its standard error in second.log.
second_start() {
  local started pid limit=${LIMIT:-10} deadline
  started=$(now_us)
  deadline=$((started + limit * 1000000))
  (cd "$SCRATCH" && exec "$@") >"$SCRATCH/second.log" 2>&1 &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    [ "$(now_us)" -lt "$deadline" ] || fail "the second start still runs after $limit s: $(cat "$SCRATCH/second.log")"
    sleep 0.05
  done
  SECOND_MS=$((($(now_us) - started) / 1000))
  SECOND_STATUS=0
  wait "$pid" || SECOND_STATUS=$?
}

check_handed_over() {
  [ "$SECOND_STATUS" -eq 0 ] || fail "the second start ended with exit code $SECOND_STATUS"
  grep -q "runs already" "$SCRATCH/second.log" || fail "the second start said nothing: $(cat "$SCRATCH/second.log")"
  [ -z "$(game_windows | grep -vx "$WID" || true)" ] || fail "a second window came up"
}

if [ "$CASE" = at-once ]; then
  start_copies_count=3
  for _ in $(seq "$start_copies_count"); do
    (cd "$SCRATCH" && exec "$GAME") >>"$SCRATCH/game.log" 2>&1 &
    PIDS+=($!)
  done
  # Two end by themselves within a few seconds; one stays with its window.
  deadline=$(($(now_us) + 15000000))
  while :; do
    running=()
    for pid in "${PIDS[@]}"; do
      if kill -0 "$pid" 2>/dev/null; then running+=("$pid"); fi
    done
    [ ${#running[@]} -gt 1 ] || break
    [ "$(now_us)" -lt "$deadline" ] || fail "${#running[@]} copies still run after 15 s"
    sleep 0.1
  done
  [ ${#running[@]} -eq 1 ] || fail "no copy stayed"
  GAME_PID=${running[0]}
  for pid in "${PIDS[@]}"; do
    [ "$pid" = "$GAME_PID" ] && continue
    status=0
    wait "$pid" || status=$?
    [ "$status" -eq 0 ] || fail "a copy that handed over ended with exit code $status"
  done
  PIDS=()
  wait_windows 1
  [ "$(grep -c "runs already" "$SCRATCH/game.log")" -eq 2 ] || fail "not two hand-overs told: $(cat "$SCRATCH/game.log")"
  click_cell 0 0
  sleep 0.5
  close_game window
  check_game_files
  [ ! -e "$SAVE.bak" ] || fail "a field was kept aside: more than one copy played"
  echo "PASS (at-once): of 3 copies started together one played, 2 handed over with exit code 0"
  exit 0
fi

# The first game plays, and its autosave has written what it played.
start_game
click_cell 0 0
sleep 0.5
click_cell -5 -3 3
sleep 4
check_save_layout "$SAVE"
BEFORE=$(folder_state "$GAME_DIR")

case $CASE in
  covered | pid-namespace)
    if [ "$CASE" = covered ]; then
      xmessage -center "in front of the game" &
      OTHER_PID=$!
      for _ in $(seq 100); do
        active_window
        [ "$ACTIVE" -ne 0 ] && [ "$ACTIVE" -ne "$WID" ] && break
        sleep 0.1
      done
      [ "$ACTIVE" -ne "$WID" ] || fail "the other window did not become active"
    fi
    ;;
  minimized)
    xdotool windowminimize --sync "$WID"
    window_shown "$WID" && fail "the game's window is still shown after minimizing it"
    ;;
  *) fail "unknown case $CASE" ;;
esac

if [ "$CASE" = pid-namespace ]; then
  second_start unshare --pid --fork --mount-proc --kill-child "$GAME"
else
  second_start "$GAME"
fi
check_handed_over
for _ in $(seq 50); do
  active_window
  [ "$ACTIVE" -eq "$WID" ] && break
  sleep 0.1
done
[ "$ACTIVE" -eq "$WID" ] || fail "the running game's window is not the active one (active: $ACTIVE, game: $WID)"
window_shown "$WID" || fail "the running game's window is not shown"
check_left_alone_after_second_start window
echo "PASS ($CASE): handed over in $SECOND_MS ms with exit code 0, the running window in front and" \
  "active, the folder unchanged; the first game saved its own"
