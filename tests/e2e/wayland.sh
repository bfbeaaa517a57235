#!/usr/bin/env bash
# The game natively on Wayland, as a GNOME or KDE player starts it (WAYLAND_DISPLAY and an X
# display both there, no platform named), read off the compositor's own screenshots at buffer
# scale 1 or 2: every cell of the field a byte-exact copy of its tile of P = 32 x scale device
# pixels; clicks on the first and the last device pixel of a cell act on that cell; the field is
# saved when the compositor goes away. Weston runs with its X11 backend in a private Xvfb, whose
# pointer makes the clicks: its headless backend has no input devices.
# Usage: wayland.sh MOX-EXECUTABLE FIELD-CHECK SCALE
# MOX_SHOT, when set, names a file for the first screenshot.
set -euo pipefail

MOX=$1
CHECK=$2
SCALE=$3
# The compositor's output in logical pixels; the game's window fills it.
OUT_W=640
OUT_H=480

# shellcheck source=e2e_lib.sh
. "$(dirname "$0")/e2e_lib.sh"
require_tools Xvfb xdotool weston weston-screenshooter
scratch_game "$MOX" mox-wayland
WESTON_PID=""
extra_cleanup() {
  [ -n "$WESTON_PID" ] && kill "$WESTON_PID" 2>/dev/null
  return 0
}
start_xvfb "$SCRATCH" "$((OUT_W * SCALE))x$((OUT_H * SCALE))x24" || fail "no X server"
unset QT_QPA_PLATFORM QT_SCALE_FACTOR

export XDG_RUNTIME_DIR=$SCRATCH/runtime XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=mox-wayland
mkdir -m 700 "$XDG_RUNTIME_DIR"
# No screen blanking, no on-screen keyboard.
printf '[core]\nidle-time=0\n[input-method]\npath=\n' >"$SCRATCH/weston.ini"
# The kiosk shell shows the game's window full-size at the output's corner; --debug lets
# weston-screenshooter take shots.
weston --backend=x11-backend.so --use-pixman --width=$OUT_W --height=$OUT_H --scale="$SCALE" \
  --shell=kiosk-shell.so --socket="$WAYLAND_DISPLAY" --config="$SCRATCH/weston.ini" --debug \
  --log="$SCRATCH/weston.log" >/dev/null 2>&1 &
WESTON_PID=$!
wait_wayland "$WESTON_PID" "$SCRATCH/weston.log"

shot() { # NAME: the compositor's output as $SCRATCH/NAME.png
  rm -rf "$SCRATCH/shooter"
  mkdir "$SCRATCH/shooter"
  (cd "$SCRATCH/shooter" && weston-screenshooter) >/dev/null 2>&1 &&
    mv "$SCRATCH"/shooter/*.png "$SCRATCH/$1.png"
}
# The pointer rests in the tool bar's corner, away from the field, whenever a shot is taken.
park() { xdotool mousemove 0 0; }

"$CHECK" save "$GAME_DIR/save.sav" || fail "the checker wrote no saved game"
saved_counts "$GAME_DIR/save.sav"
BEFORE_FLAGS=$FLAGS
BEFORE_OPEN=$OPENED
P=$(scaled "$START_PITCH")
# shellcheck disable=SC2034 # paint_area reads them
WX=0 WY=0 WW=$((OUT_W * SCALE)) WH=$((OUT_H * SCALE))
paint_area

park
(cd "$SCRATCH" && exec "$GAME") >>"$SCRATCH/game.log" 2>&1 &
GAME_PID=$!
# Shown once the field is there: the first shot in which the checker finds it whole.
for _ in $(seq 60); do
  kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended before it showed its window"
  if shot start && "$CHECK" field "$GAME_DIR/images" "$P" "$AREA" "$BACKGROUND" \
    "$SCRATCH/start.png" >"$SCRATCH/clicks.txt" 2>"$SCRATCH/check.log"; then
    break
  fi
  sleep 0.5
done
if [ ! -s "$SCRATCH/clicks.txt" ]; then
  if grep -q "platform plugin \"wayland\"" "$SCRATCH/game.log"; then
    fail "Qt has no Wayland platform plugin (qt6-wayland): the game went to the X display"
  fi
  fail "at buffer scale $SCALE the field is not made of whole $P-pixel tiles: $(cat "$SCRATCH/check.log")"
fi
[ -z "${MOX_SHOT:-}" ] || cp "$SCRATCH/start.png" "$MOX_SHOT"
if [ -n "$(xdotool search --name "^$TITLE\$" 2>/dev/null)" ]; then
  fail "the game opened an X11 window besides"
fi

# Clicks on the first and last device pixels of cells, planned by the checker; each shot is
# taken once the compositor shows the change.
AFTER=()
n=0
last=$SCRATCH/start.png
RIGHT=0
LEFT=0
while read -r x y button _; do
  n=$((n + 1))
  xdotool mousemove "$x" "$y" click "$button"
  park
  for _ in $(seq 25); do
    shot "click$n" || fail "no screenshot"
    cmp -s "$last" "$SCRATCH/click$n.png" || break
    sleep 0.2
  done
  last=$SCRATCH/click$n.png
  AFTER+=("$last")
  if [ "$button" = 3 ]; then RIGHT=$((RIGHT + 1)); else LEFT=$((LEFT + 1)); fi
done <"$SCRATCH/clicks.txt"
[ "$n" -eq 4 ] || fail "the checker planned $n clicks, not 4"
"$CHECK" clicks "$GAME_DIR/images" "$P" "$AREA" "$SCRATCH/start.png" "$SCRATCH/clicks.txt" \
  "${AFTER[@]}" || fail "at buffer scale $SCALE a click acted on another cell"

# The compositor goes away: Qt ends the game at once, which must have saved first.
kill -KILL "$WESTON_PID"
wait "$WESTON_PID" 2>/dev/null || true
WESTON_PID=""
wait_game_end_unasked compositor
saved_counts "$GAME_DIR/save.sav"
{ [ "$FLAGS" -eq $((BEFORE_FLAGS + RIGHT)) ] && [ "$OPENED" -eq $((BEFORE_OPEN + LEFT)) ]; } ||
  fail "save.sav holds $FLAGS flags and $OPENED open cells, not the $((BEFORE_FLAGS + RIGHT)) and $((BEFORE_OPEN + LEFT)) played"
echo "PASS: at buffer scale $SCALE the field is whole $P-pixel tiles, clicks hit, the field was saved when the compositor went away"
