#!/usr/bin/env bash
# The Windows session ends with the game open, under wine: a log-off (`wineboot --end-session`)
# or a shutdown (`wineboot --end-session --shutdown`, what ExitWindowsEx runs for one; a plain
# `wineboot --shutdown` ends no program). Wine sends WM_QUERYENDSESSION and then WM_ENDSESSION to
# every window of the game and terminates the process once all have answered; Windows may end it
# as soon as WM_ENDSESSION has returned, and the case at-once does that: end_session_now.exe
# sends the same messages and terminates the game the moment WM_ENDSESSION has returned. Each
# run plays a fresh field: three flags, which an autosave writes, then the first opening right
# after that autosave, so that only the end of the session can save it (the next autosave is
# 3 s away). Afterwards save.sav was written during the end and both files hold the game that
# was shown: a new start, once a click on the open middle has made its read-outs show the loaded
# game, shows the same window pixel for pixel (field, open cells, points, high score), and
# nothing was kept aside.
# Usage: end_session_wine.sh PORTABLE-DIR log-off|shutdown|at-once [RUNS [END-SESSION-NOW.exe]]
# MOX_E2E_RUNS in the environment overrides RUNS (3 when not given).
# WINEPREFIX, when set, names a prepared prefix to copy.
set -euo pipefail

PORTABLE=$1
CASE=$2
RUNS=${MOX_E2E_RUNS:-${3:-3}}

# shellcheck source=../e2e/e2e_lib.sh
. "$(dirname "$0")/../e2e/e2e_lib.sh"
# shellcheck source=wine_display.sh
. "$(dirname "$0")/wine_display.sh"
case $CASE in
  log-off) END=(wineboot --end-session) ;;
  shutdown) END=(wineboot --end-session --shutdown) ;;
  at-once) END=(wine "${4:?the at-once case needs end_session_now.exe}" log-off "$TITLE") ;;
  *) fail "unknown case $CASE" ;;
esac
require_tools Xvfb xdotool wine wineserver wineboot import compare

make_scratch mox-end-session-wine
extra_cleanup() { stop_wine_display; }
start_wine_display "$SCRATCH" || fail "no X server"

copy_portable_game "$PORTABLE"

modified() {
  stat -c %.6Y "$1" 2>/dev/null | tr -d '.,' || echo 0
}

for run in $(seq "$RUNS"); do
  rm -f "$GAME_DIR"/save.sav* "$GAME_DIR"/hscore.sav*
  game_files "$GAME_DIR"
  start_game wine "$GAME"
  for k in 0 1 2; do
    click_cell $((k - 5)) -3 3
  done
  # The autosave that writes the flags; the opening follows at once.
  deadline=$(($(now_us) + 10000000))
  while [ ! -f "$SAVE" ] || [ "$(save_field "$SAVE" flags)" -ne 3 ]; do
    [ "$(now_us)" -lt "$deadline" ] || fail "run $run: no autosave of the three flags within 10 s"
    sleep 0.05
  done
  AUTOSAVED=$(modified "$SAVE")
  click_cell 0 0
  sleep 0.3
  # The pointer off the window, so that the shot shows the game only.
  xdotool mousemove 0 0
  sleep 0.2
  import -window "$WID" "$SCRATCH/shown.png"
  ENDED_AT=$(now_us)
  [ $((ENDED_AT - AUTOSAVED)) -lt 2500000 ] ||
    fail "run $run: the end came $(((ENDED_AT - AUTOSAVED) / 1000)) ms after the autosave, too late to tell it from the next one"
  "${END[@]}" >"$SCRATCH/end.log" 2>&1 || fail "run $run: ${END[*]} failed: $(cat "$SCRATCH/end.log")"
  DONE_AT=$(now_us)
  # The process is terminated, not closed: any exit code.
  wait_game_gone "run $run: the game still runs after ${END[*]}"

  check_game_files
  [ "$(modified "$SAVE")" -ge "$ENDED_AT" ] ||
    fail "run $run: save.sav was not written during the end of the session"
  [ "$FLAGS" -eq 3 ] || fail "run $run: save.sav holds $FLAGS flags, not 3"
  # One opening from nothing: the points are the high score.
  POINTS=$(save_field "$SAVE" points)
  [ "$HIGH" -eq "$POINTS" ] || fail "run $run: hscore.sav holds $HIGH, the game $POINTS points"
  KEPT=$(find "$GAME_DIR" -maxdepth 1 -name '*.bak*' | grep -c . || true)
  [ "$KEPT" -eq 0 ] || fail "run $run: the end kept files aside: $(names_in "$GAME_DIR")"

  # What the files hold, shown by a new start: the same window as before the end.
  start_game wine "$GAME"
  # A loaded game shows 0 open cells and 0 points until a move; a click on an open cell is
  # one that changes nothing.
  click_cell 0 0
  sleep 0.3
  xdotool mousemove 0 0
  sleep 0.2
  import -window "$WID" "$SCRATCH/restored.png"
  close_game taskkill
  DIFFERENT=$(compare -metric AE "$SCRATCH/shown.png" "$SCRATCH/restored.png" null: 2>&1 || true)
  [ "$DIFFERENT" = 0 ] ||
    fail "run $run: the saved game is not the one shown at the end ($DIFFERENT pixels differ)"
  echo "run $run: ${END[*]} took $(((DONE_AT - ENDED_AT) / 1000)) ms, exit code $STATUS;" \
    "$OPENED cells open, $POINTS points, high score $HIGH, as shown"
done
echo "PASS ($CASE): $RUNS runs, both files written at ${END[*]} and equal to the game shown"
