#!/usr/bin/env bash
# A second start of Mox.exe on the folder of a Mox.exe that runs, under wine: the running game's
# window becomes Windows' foreground window again (read by foreground.exe) though another
# program's window (Notepad) was, the second process ends by itself within a few seconds with
# exit code 0, and the folder is exactly as it was; the first game plays on and its close saves
# its own game. Wine 8 passes no activation of its own on to a window manager, so the foreground
# is read the way Windows sees it, not off the X server.
# Usage: second_start_wine.sh PORTABLE-DIR FOREGROUND-EXE
# WINEPREFIX, when set, names a prepared prefix to copy.
set -euo pipefail

PORTABLE=$1
FOREGROUND=$2

# shellcheck source=../e2e/e2e_lib.sh
. "$(dirname "$0")/../e2e/e2e_lib.sh"
# shellcheck source=wine_display.sh
. "$(dirname "$0")/wine_display.sh"
require_tools Xvfb xdotool wine wineserver

make_scratch mox-second-start-wine
extra_cleanup() { stop_wine_display; }
start_wine_display "$SCRATCH" || fail "no X server"

foreground() {
  FOREGROUND_TITLE=$(wine "$FOREGROUND" 2>/dev/null | tr -d '\r')
}

copy_portable_game "$PORTABLE"

start_game wine "$GAME"
click_cell 0 0
sleep 0.5
click_cell -5 -3 3
sleep 4
check_save_layout "$SAVE"
BEFORE=$(folder_state "$GAME_DIR")

wine notepad >/dev/null 2>&1 &
for _ in $(seq 100); do
  foreground
  [ -n "$FOREGROUND_TITLE" ] && [ "$FOREGROUND_TITLE" != "$TITLE" ] && break
  sleep 0.2
done
[ "$FOREGROUND_TITLE" != "$TITLE" ] || fail "Notepad did not come to the foreground"
OTHER_TITLE=$FOREGROUND_TITLE

STARTED=$(now_us)
(cd "$SCRATCH" && exec wine "$GAME") >"$SCRATCH/second.log" 2>&1 &
SECOND=$!
while kill -0 "$SECOND" 2>/dev/null; do
  [ "$(now_us)" -lt $((STARTED + 15000000)) ] || fail "the second start still runs after 15 s"
  sleep 0.05
done
SECOND_MS=$((($(now_us) - STARTED) / 1000))
STATUS=0
wait "$SECOND" || STATUS=$?
[ "$STATUS" -eq 0 ] || fail "the second start ended with exit code $STATUS: $(cat "$SCRATCH/second.log")"
[ -z "$(game_windows | grep -vx "$WID" || true)" ] || fail "a second window came up"
for _ in $(seq 25); do
  foreground
  [ "$FOREGROUND_TITLE" = "$TITLE" ] && break
  sleep 0.2
done
[ "$FOREGROUND_TITLE" = "$TITLE" ] || fail "the foreground window is \"$FOREGROUND_TITLE\", not the running game's"
check_left_alone_after_second_start taskkill
echo "PASS: Mox.exe under wine: handed over in $SECOND_MS ms with exit code 0, the running window" \
  "in the foreground instead of \"$OTHER_TITLE\", the folder unchanged; the first game saved its own"
