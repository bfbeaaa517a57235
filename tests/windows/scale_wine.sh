#!/usr/bin/env bash
# The Windows game under wine at a display scale above 100 % (wine's LogPixels in a prefix of
# its own: 120 is 125 %, 144 is 150 %, 192 is 200 %), read off real screenshots: the window
# starts inside the screen (also one smaller than the window's usual size there); before, during
# and after a drag across one cell every cell of the field is a byte-exact tile of
# P = round(32 x scale) device pixels from the shipped images/PxP; clicks on the first and on the
# last device pixel of a cell act on that cell.
# Usage: scale_wine.sh PORTABLE-DIR FIELD-CHECK.exe DPI [SCREEN]
# SCREEN is the X screen's WIDTHxHEIGHT (1280x1024 when not given).
# WINEPREFIX, when set, names a prepared prefix to copy.
set -euo pipefail

PORTABLE=$1
CHECK=$2
DPI=$3
SCREEN=${4:-1280x1024}

# shellcheck source=../e2e/e2e_lib.sh
. "$(dirname "$0")/../e2e/e2e_lib.sh"
# shellcheck source=wine_display.sh
. "$(dirname "$0")/wine_display.sh"
require_tools Xvfb xdotool wine wineserver import

make_scratch mox-scale-wine
extra_cleanup() { stop_wine_display; }
start_wine_display "$SCRATCH" "$SCREEN" || fail "no X server"
set_wine_dpi "$DPI" || fail "cannot set LogPixels"
SCALE=$(awk -v d="$DPI" 'BEGIN { print d / 96 }')
P=$(scaled 32)
read -r SCREEN_W SCREEN_H < <(xdotool getdisplaygeometry)

copy_portable_game "$PORTABLE"
# The checker is a Windows program too; wine shows the Unix files on drive Z:.
check() { wine "$CHECK" "$@"; }
check save "Z:$GAME_DIR/save.sav" || fail "the checker wrote no saved game"

shot() { import -window root "$SCRATCH/$1.png"; }

FAULTS=0
wrong() {
  echo "FAIL: $*" >&2
  FAULTS=$((FAULTS + 1))
}

start_game wine "$GAME"
if [ "$WX" -lt 0 ] || [ "$WY" -lt 0 ] || [ $((WX + WW)) -gt "$SCREEN_W" ] ||
  [ $((WY + WH)) -gt "$SCREEN_H" ]; then
  wrong "at $DPI DPI the window starts at $WX, $WY ($WW x $WH), not inside the" \
    "${SCREEN_W} x $SCREEN_H screen"
  # The field is still worth a look: the window is moved onto the screen.
  xdotool windowmove --sync "$WID" 0 0 || true
  sleep 1
  window_geometry
fi

paint_area
IFS=, read -r AX AY AW AH <<<"$AREA"

# A drag across one cell in four steps, down and to the right, in device pixels.
MID_X=$((AX + AW / 2))
MID_Y=$((AY + AH / 2))
shot start
xdotool mousemove "$MID_X" "$MID_Y" mousedown 1
sleep 0.3
SHOTS=("Z:$SCRATCH/start.png")
for step in 1 2 3 4; do
  xdotool mousemove $((MID_X + step * P / 4)) $((MID_Y + step * P / 4))
  sleep 0.5
  shot "drag$step"
  SHOTS+=("Z:$SCRATCH/drag$step.png")
done
xdotool mouseup 1
sleep 0.5
shot released
SHOTS+=("Z:$SCRATCH/released.png")

check field "Z:$GAME_DIR/images" "$P" "$AREA" "$BACKGROUND" "${SHOTS[@]}" \
  >"$SCRATCH/clicks.txt" || wrong "at $DPI DPI the field is not made of whole $P-pixel tiles"

# Clicks on the first and last device pixels of cells, planned by the checker.
AFTER=()
n=0
while read -r x y button _; do
  n=$((n + 1))
  xdotool mousemove "$x" "$y" click "$button"
  sleep 0.7
  shot "click$n"
  AFTER+=("Z:$SCRATCH/click$n.png")
done <"$SCRATCH/clicks.txt"
[ "$n" -eq 4 ] || fail "the checker planned $n clicks, not 4"
check clicks "Z:$GAME_DIR/images" "$P" "$AREA" "Z:$SCRATCH/released.png" \
  "Z:$SCRATCH/clicks.txt" "${AFTER[@]}" || wrong "at $DPI DPI a click acted on another cell"

close_game taskkill
[ "$FAULTS" -eq 0 ] || exit 1
echo "PASS: at $DPI DPI the window is on the $SCREEN screen ($WW x $WH at $WX, $WY), the field is" \
  "whole $P-pixel tiles, clicks hit"
