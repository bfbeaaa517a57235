#!/usr/bin/env bash
# The game started where no display can be opened, as from a terminal without a graphical
# session: it says so in one line on standard error and ends with exit status 1 (no abort, no
# core dump), and writes no game file.
#   none          neither DISPLAY nor WAYLAND_DISPLAY, no platform named
#   dead-x        DISPLAY names an X server that is not there
#   wayland-only  QT_QPA_PLATFORM=wayland without a compositor
# Usage: no_display.sh MOX-EXECUTABLE CASE
set -euo pipefail

MOX=$1
CASE=$2

# shellcheck source=e2e_lib.sh
. "$(dirname "$0")/e2e_lib.sh"
scratch_game "$MOX" mox-no-display
game_files "$GAME_DIR"
mkdir -m 700 "$SCRATCH/runtime"
ENVIRONMENT=(env -i PATH="$PATH" HOME="$SCRATCH" XDG_RUNTIME_DIR="$SCRATCH/runtime"
  LSAN_OPTIONS="$LSAN_OPTIONS")
case $CASE in
  none) ;;
  # A display number that no server of this machine uses: its socket is not there.
  dead-x)
    NUMBER=$((900 + RANDOM % 99))
    [ ! -e "/tmp/.X11-unix/X$NUMBER" ] || { echo "SKIP: display :$NUMBER is in use"; exit 77; }
    ENVIRONMENT+=(DISPLAY=":$NUMBER") ;;
  wayland-only) ENVIRONMENT+=(QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=mox-nobody-here) ;;
  *) fail "unknown case $CASE" ;;
esac

STATUS=0
(cd "$GAME_DIR" && exec timeout 60 "${ENVIRONMENT[@]}" "$GAME") >"$SCRATCH/out.txt" 2>"$SCRATCH/err.txt" || STATUS=$?
[ "$STATUS" -ne 124 ] || fail "the game did not end within 60 s"
[ "$STATUS" -eq 1 ] || fail "exit status $STATUS, not 1; standard error: $(cat "$SCRATCH/err.txt")"
[ ! -s "$SCRATCH/out.txt" ] || fail "the game wrote to standard output: $(cat "$SCRATCH/out.txt")"
LINES=$(grep -c . "$SCRATCH/err.txt" || true)
[ "$LINES" -eq 1 ] || fail "standard error holds $LINES lines, not one: $(cat "$SCRATCH/err.txt")"
grep -q '^Mox - Sprengflur: .*no display' "$SCRATCH/err.txt" || fail "the line does not say that no display was found: $(cat "$SCRATCH/err.txt")"
if [ -e "$SAVE" ] || [ -e "$HSCORE" ]; then fail "the start without a display wrote a game file"; fi
echo "PASS ($CASE): exit status 1 and one line: $(cat "$SCRATCH/err.txt")"
