#!/usr/bin/env bash
# The window starts inside the screen's free area, frame included, on a small screen or at a
# high display scale: a window manager (openbox) frames it and keeps a panel's strip at the top
# free; the window is its usual size wherever that fits, and fills the free area where not.
# Usage: window_on_screen.sh MOX-EXECUTABLE SCREEN SCALE [TITLE-POINTS]
#   SCREEN        the X screen, WIDTHxHEIGHT
#   SCALE         the display scale: QT_SCALE_FACTOR=S, or xft=DPI as a desktop sets it
#   TITLE-POINTS  the size of the window manager's title font (default 9): a large one makes a
#                 frame thicker than the one the game allows for before it is shown
# MOX_SHOT, when set, names a file for a screenshot of the screen with the window.
set -euo pipefail

MOX=$1
SCREEN=$2
SCALE_SPEC=$3
TITLE_POINTS=${4:-9}
# The usual size of the window and the panel's strip, in logical pixels and device pixels.
USUAL_W=489
USUAL_H=409
PANEL=36

# shellcheck source=e2e_lib.sh
. "$(dirname "$0")/e2e_lib.sh"
require_tools Xvfb xdotool xprop xwininfo openbox import
scratch_game "$MOX" mox-on-screen
extra_cleanup() {
  [ -n "${WM_PID:-}" ] && kill "$WM_PID" 2>/dev/null
  return 0
}
start_xvfb "$SCRATCH" "${SCREEN}x24" || fail "no X server"
case $SCALE_SPEC in
  xft=*)
    set_xft_dpi "${SCALE_SPEC#xft=}"
    SCALE=$(awk -v d="${SCALE_SPEC#xft=}" 'BEGIN { print d / 96 }')
    ;;
  *)
    export QT_SCALE_FACTOR=$SCALE_SPEC
    SCALE=$SCALE_SPEC
    ;;
esac

mkdir -p "$SCRATCH/config/openbox"
cat >"$SCRATCH/config/openbox/rc.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <margins><top>$PANEL</top><bottom>0</bottom><left>0</left><right>0</right></margins>
  <theme>
    <name>Clearlooks</name>
    <font place="ActiveWindow"><name>DejaVu Sans</name><size>$TITLE_POINTS</size></font>
    <font place="InactiveWindow"><name>DejaVu Sans</name><size>$TITLE_POINTS</size></font>
  </theme>
</openbox_config>
XML
XDG_CONFIG_HOME=$SCRATCH/config openbox --config-file "$SCRATCH/config/openbox/rc.xml" \
  >"$SCRATCH/openbox.log" 2>&1 &
WM_PID=$!
for _ in $(seq 100); do
  xprop -root _NET_WORKAREA 2>/dev/null | grep -q "= 0, $PANEL," && break
  sleep 0.1
done
read -r FREE_X FREE_Y FREE_W FREE_H _ < <(xprop -root _NET_WORKAREA | sed 's/.*= //; s/, */ /g')
[ "$FREE_Y" = "$PANEL" ] || fail "the window manager keeps no strip free: work area $FREE_X $FREE_Y $FREE_W $FREE_H"

game_files "$GAME_DIR"
start_game
# The last word on the place comes once the frame is known: wait until the window stands still.
wait_still
import -window root "$SCRATCH/screen.png"
[ -z "${MOX_SHOT:-}" ] || cp "$SCRATCH/screen.png" "$MOX_SHOT"

read -r X Y W H < <(xwininfo -id "$WID" | awk '
  /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
  /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x, y, w, h }')
read -r LEFT RIGHT TOP BOTTOM < <(xprop -id "$WID" _NET_FRAME_EXTENTS | sed 's/.*= //; s/, */ /g')
[ "${TOP:-0}" -gt 0 ] || fail "the window manager drew no frame (_NET_FRAME_EXTENTS: $LEFT $RIGHT $TOP $BOTTOM)"
OUTER_X=$((X - LEFT))
OUTER_Y=$((Y - TOP))
OUTER_W=$((W + LEFT + RIGHT))
OUTER_H=$((H + TOP + BOTTOM))
WHAT="at $SCALE_SPEC on $SCREEN: the window ${W}x$H at $X,$Y, its frame ${OUTER_W}x$OUTER_H at $OUTER_X,$OUTER_Y (title bar $TOP), the free area ${FREE_W}x$FREE_H at $FREE_X,$FREE_Y"
echo "$WHAT"

FAULTS=0
wrong() {
  echo "FAIL: $*" >&2
  FAULTS=$((FAULTS + 1))
}
{ [ "$OUTER_X" -ge "$FREE_X" ] && [ "$OUTER_Y" -ge "$FREE_Y" ] &&
  [ $((OUTER_X + OUTER_W)) -le $((FREE_X + FREE_W)) ] &&
  [ $((OUTER_Y + OUTER_H)) -le $((FREE_Y + FREE_H)) ]; } || wrong "the frame is not inside the free area"
# Smaller than usual only where the free area is filled. Qt knows the sizes only to the logical
# pixel, rounded: the usual size in device pixels may be a pixel off, and up to three logical
# pixels may stay free beside a filled length.
fits() { # WHAT LENGTH USUAL OUTER FREE
  awk -v l="$2" -v u="$3" -v s="$SCALE" -v o="$4" -v f="$5" \
    'BEGIN { d = l - u * s; exit !((d > -s && d < s) || (f - o < 3 * s && l < u * s)) }' ||
    wrong "the window is $2 device pixels $1, not its usual $3 x $SCALE, yet leaves $(($5 - $4)) of the free area's $5 unused"
}
fits wide "$W" "$USUAL_W" "$OUTER_W" "$FREE_W"
fits high "$H" "$USUAL_H" "$OUTER_H" "$FREE_H"

# A player can use it: a click in the middle of the field opens a cell, the close saves it.
xdotool mousemove --window "$WID" $((W / 2)) $((H / 2)) click 1
sleep 0.5
kill -TERM "$GAME_PID"
wait_game_end
check_game_files
[ "$FAULTS" -eq 0 ] || exit 1
echo "PASS: the window starts inside the free area and uses it"
