#!/usr/bin/env bash
# Memory runs out while the player drags the field outward: the running game's address space is
# capped a little above what it uses, and the drags make the field grow into the cap. The game
# must live on: it says "Out of memory" (an error box, and the note on standard error), draws
# what it cannot make as covered, and a normal close still saves the field.
# Usage: out_of_memory.sh MOX-EXECUTABLE WM-CLOSE-HELPER [HEADROOM-MB]
set -euo pipefail

MOX=$1
# shellcheck disable=SC2034 # close_game reads it
WM_CLOSE=$2
HEADROOM_MB=${3:-24}

# shellcheck source=e2e_lib.sh
. "$(dirname "$0")/e2e_lib.sh"
if [ -n "${MOX_E2E_SANITIZED:-}" ]; then
  # The sanitizers' shadow memory takes terabytes of address space: no cap fits beside it.
  echo "SKIP: an address-space cap does not apply to a sanitizer build"
  exit 77
fi
require_tools Xvfb xdotool prlimit
scratch_game_on_xvfb "$MOX" mox-oom

start_game
click_cell 0 0
# A large window makes each drag cross many cells.
xdotool windowsize --sync "$WID" 1200 950
sleep 1
window_geometry

VM_KB=$(awk '/^VmSize:/ {print $2}' "/proc/$GAME_PID/status")
prlimit --pid "$GAME_PID" --as=$(((VM_KB + HEADROOM_MB * 1024) * 1024)) ||
  fail "prlimit could not cap the game"

# One drag from the lower right corner of the paint box to the upper left: the view moves down
# and to the right, onto cells farther from the origin.
drag_outward() {
  xdotool mousemove --window "$WID" $((PX + PW - 10)) $((PY + PH - 10)) mousedown 1 \
    mousemove --window "$WID" $((PX + PW / 2)) $((PY + PH / 2)) \
    mousemove --window "$WID" $((PX + 10)) $((PY + 10)) mouseup 1
}

DRAGS=0
while [ -z "$(game_windows | sed -n 2p)" ]; do
  kill -0 "$GAME_PID" 2>/dev/null || fail "the game died after $DRAGS drags"
  [ "$DRAGS" -lt 1000 ] || fail "no error box after $DRAGS drags"
  drag_outward
  DRAGS=$((DRAGS + 1))
done
wait_windows 2
grep -q "Out of memory" "$SCRATCH/game.log" || fail "the game did not say \"Out of memory\""
xdotool windowfocus --sync "$BOX" key Return
sleep 1

# Play goes on: more drags make no new box, and the game lives.
for _ in $(seq 20); do
  drag_outward
  kill -0 "$GAME_PID" 2>/dev/null || fail "the game died after the error box"
done
sleep 1
[ -z "$(game_windows | sed -n 2p)" ] || fail "another box came after the first"

close_game window
check_game_files
# The field grew well beyond its first megabyte of cells before memory ran out.
[ "$CELLS" -gt 1048576 ] || fail "only $CELLS cells saved"
echo "PASS: \"Out of memory\" after $DRAGS drags with $HEADROOM_MB MB of headroom; $CELLS cells saved"
