#!/usr/bin/env bash
# The window made as small as the window manager (openbox) lets it at display scale SCALE
# (QT_SCALE_FACTOR): it stops at the least size it asks for, and a screenshot shows the whole
# tool strip (both boxes, "Neustart", "Info" and the three read-outs) above one whole row of
# cells.
# Usage: least_size.sh MOX-EXECUTABLE WM-CLOSE-HELPER SCALE
# MOX_SHOT, when set, names a file for the screenshot.
set -euo pipefail

MOX=$1
# shellcheck disable=SC2034 # close_game reads it
WM_CLOSE=$2
SCALE=$3

# shellcheck source=e2e_lib.sh
. "$(dirname "$0")/e2e_lib.sh"
require_tools Xvfb xdotool xprop xwininfo openbox import convert tesseract
scratch_game_on_xvfb "$MOX" mox-least-size
WM_PID=""
extra_cleanup() {
  [ -n "$WM_PID" ] && kill "$WM_PID" 2>/dev/null
  return 0
}
mkdir -p "$SCRATCH/config"
XDG_CONFIG_HOME=$SCRATCH/config openbox >"$SCRATCH/openbox.log" 2>&1 &
WM_PID=$!
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.1
done

export QT_SCALE_FACTOR=$SCALE
start_game
xdotool windowsize --sync "$WID" 1 1 || true
# Done once the window stands still.
wait_still
window_geometry
read -r MIN_W MIN_H < <(xprop -id "$WID" WM_NORMAL_HINTS | sed -n 's/.*program specified minimum size: \([0-9]*\) by \([0-9]*\).*/\1 \2/p')
[ -n "${MIN_W:-}" ] || fail "the window names no least size: $(xprop -id "$WID" WM_NORMAL_HINTS)"
if [ "$WW" -ne "$MIN_W" ] || [ "$WH" -ne "$MIN_H" ]; then
  fail "the window is ${WW}x$WH, its least size ${MIN_W}x$MIN_H"
fi
# One whole row and column of cells of the tile size at the start.
P=$(scaled "$START_PITCH")
if [ "$PH" -lt "$P" ] || [ "$PW" -lt "$P" ]; then
  fail "the field of ${PW}x$PH holds no whole cell of $P pixels"
fi

import -window "$WID" "$SCRATCH/window.png"
[ -z "${MOX_SHOT:-}" ] || import -window root "$MOX_SHOT"
# Read as two blocks of text: the boxes with their labels and buttons, and the read-outs.
TEXT=""
SPLIT=$(scaled 346)
for part in "${SPLIT}x$(scaled "$TOOL_BAR_H")+0+0" "$((WW - SPLIT))x$(scaled "$TOOL_BAR_H")+$SPLIT+0"; do
  convert "$SCRATCH/window.png" -crop "$part" +repage -resize "$(awk -v s="$SCALE" 'BEGIN { print int(400 / s) }')%" \
    -colorspace Gray "$SCRATCH/part.png"
  TEXT+=$(OMP_THREAD_LIMIT=1 tesseract "$SCRATCH/part.png" - --psm 6 2>/dev/null | tr '\n' ' ')
done
for shown in "Bomben: Standard" "Neustart" "Info" "Offen: 0" "Punkte: 0" "HScore: 0"; do
  [[ $TEXT == *"$shown"* ]] || fail "at ${WW}x$WH the tool strip does not show '$shown': it reads '$TEXT'"
done
close_game window
echo "PASS (scale $SCALE): the least size ${WW}x$WH shows the whole tool strip and a field of ${PW}x$PH: $TEXT"
