# shellcheck shell=bash disable=SC2034 # the variables set here are read by the sourcing scripts
# Sourced by every script that plays the real game under a virtual X server (tests/e2e,
# tests/package, tests/windows, tools/screenshot.sh): the one place that knows where the game's
# window puts its parts, how a game is started and closed, and what its two files look like.
# Sourcing only defines; nothing runs. Needs bash, and xdotool for the window functions.
#
#   require_tools TOOL...      exits 77 (ctest's skip) when a tool is not installed
#   fail MESSAGE...            prints FAIL and the game's log ($SCRATCH/game.log), exits 1
#   make_scratch NAME          SCRATCH: a fresh folder, removed at exit with the game and Xvfb
#                              stopped; a function extra_cleanup, when defined, runs first;
#                              LSAN_OPTIONS pass over the X platform's known leak
#   scratch_game EXE NAME      make_scratch, then a copy of the built game and its images:
#                              GAME_DIR its folder, GAME the executable
#   start_xvfb DIR GEOMETRY    a private X server: sets XVFB_PID, exports DISPLAY
#   set_xft_dpi DPI            the desktop's font resolution on that server (Xft.dpi in the root
#                              window's resources), as a desktop sets it; Qt takes it for the
#                              display scale (144 is 150 %, 192 is 200 %)
#   start_game [COMMAND...]    starts COMMAND (default "$GAME") in $SCRATCH, output to game.log:
#                              GAME_PID; then wait_windows 1
#   game_windows               the game's visible windows, largest first (main window, boxes)
#   wait_windows COUNT         waits up to 30 s for COUNT windows: WID the main window, BOX the
#                              next largest (or empty); window_geometry; one second's settling
#   wait_other_window FIRST    waits for a second game window besides FIRST (another copy of
#                              the game): WID that one, window_geometry
#   window_geometry            of WID: WX WY (on the screen) WW WH; the paint box in the
#                              window PX PY PW PH; STRIP_Y, the top of the bottom strip
#   paint_area                 AREA: the device pixels wholly inside the paint box of the window
#                              at WX WY (on the screen), WW x WH device pixels, as X,Y,W,H;
#                              BACKGROUND: @X,Y, a pixel of the window's own background (the
#                              tool bar left of the tile-size box), for field_check
#   cell_centre I J [PITCH]    CX CY: the middle of cell (I, J) in the window, SX SY on the
#                              screen; cell (0, 0) holds the paint box's middle at the start
#   click_cell I J [BUTTON]    a click (default: left) in the middle of cell (I, J), 32 pixels
#   close_game window|sigterm|taskkill
#                              closes the game (window: through $WM_CLOSE, the helper program)
#                              and waits for its end: wait_game_end
#   wait_game_end              waits up to 30 s for GAME_PID to end; fails unless exit code 0
#   wait_game_end_unasked WHAT waits up to 30 s for GAME_PID to end on its own after WHAT went
#                              away; fails unless it did, without a signal: STATUS
#   read_int FILE OFFSET SIZE  the little-endian signed integer there
#   saved_counts FILE          FLAGS and OPENED: the counters of the saved game FILE
#   game_files DIR             SAVE and HSCORE: the two game files in DIR; fails if one exists
#   check_game_files           both well formed after one opening click: OPENED, CELLS, HIGH
#   check_kept FILE            save.sav was moved aside before the close wrote: save.sav.bak
#                              is FILE byte for byte
#   keep_game_files            copies both aside for check_restored
#   check_restored             both are byte for byte the kept ones
#
#   scaled LENGTH              LENGTH of the layout in device pixels at SCALE, rounded
#
# TITLE is the window's title; the layout numbers below are those of the window at display
# scale 1. SCALE, when set, is the display scale the game runs at: the geometry and the cells
# above are then in device pixels, the layout's numbers times SCALE.

TITLE="Mox - Sprengflur"
E2E_LIB_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# The window from top to bottom: the tool bar, the paint box in a sunken frame, the strip of the
# horizontal scroll bar with the check box (one strip high and wide) at its right end, the
# bottom panel. The tile-size box sits in the tool bar. Tiles are 32 pixels at the start.
TOOL_BAR_H=48
FRAME=2
STRIP_H=18
BOTTOM_PANEL_H=48
SIZE_BOX_X=8
SIZE_BOX_Y=16
SIZE_BOX_W=104
SIZE_BOX_H=29
START_PITCH=32

scaled() {
  awk -v v="$1" -v s="${SCALE:-1}" 'BEGIN { printf "%d", v * s + 0.5 }'
}

require_tools() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIP: $tool is not installed"
      exit 77
    fi
  done
}

fail() {
  echo "FAIL: $*" >&2
  [ -s "${SCRATCH:-}/game.log" ] && sed 's/^/  game: /' "$SCRATCH/game.log" >&2
  exit 1
}

e2e_cleanup() {
  [ -n "${GAME_PID:-}" ] && kill -KILL "$GAME_PID" 2>/dev/null
  declare -F extra_cleanup >/dev/null && extra_cleanup
  [ -n "${XFT_HOLD_PID:-}" ] && kill "$XFT_HOLD_PID" 2>/dev/null
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null
  [ -n "${SCRATCH:-}" ] && rm -rf "$SCRATCH"
  return 0
}

make_scratch() {
  SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  XVFB_PID=""
  XFT_HOLD_PID=""
  GAME_PID=""
  trap e2e_cleanup EXIT
  # In a sanitizer build, the D-Bus library that Qt's X11 platform loads leaks a buffer at
  # exit; only that is passed over.
  export LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$E2E_LIB_DIR/lsan.supp:print_suppressions=0
}

scratch_game() {
  make_scratch "$2"
  GAME_DIR=$SCRATCH/game
  mkdir "$GAME_DIR"
  cp "$1" "$GAME_DIR/"
  cp -r "$(dirname "$1")/images" "$GAME_DIR/"
  GAME=$GAME_DIR/$(basename "$1")
}

start_xvfb() {
  local scratch=$1 geometry=$2
  # Xvfb picks a free display itself and names it on the descriptor, so parallel runs never meet.
  Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
  XVFB_PID=$!
  for _ in $(seq 100); do
    [ -s "$scratch/display" ] && break
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -s "$scratch/display" ]; then
    echo "Xvfb did not start: $(cat "$scratch/xvfb.log")" >&2
    return 1
  fi
  DISPLAY=:$(head -n1 "$scratch/display")
  export DISPLAY
  export QT_QPA_PLATFORM=xcb
}

set_xft_dpi() {
  # Xvfb starts afresh, without the root's properties, when its last client leaves: a client
  # stays connected until the end. It writes the property's state once it is connected.
  xprop -root -spy RESOURCE_MANAGER >"$SCRATCH/xft-hold" 2>&1 &
  XFT_HOLD_PID=$!
  for _ in $(seq 100); do
    [ -s "$SCRATCH/xft-hold" ] && break
    sleep 0.05
  done
  xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$1"
  xprop -root RESOURCE_MANAGER | grep -q "Xft.dpi" || fail "Xft.dpi was not set"
}

start_game() {
  [ $# -gt 0 ] || set -- "$GAME"
  (cd "$SCRATCH" && exec "$@") >>"$SCRATCH/game.log" 2>&1 &
  GAME_PID=$!
  wait_windows 1
}

game_windows() {
  local id X Y WIDTH HEIGHT SCREEN WINDOW
  for id in $(xdotool search --onlyvisible --name "^$TITLE\$" 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$id")"
    echo "$((WIDTH * HEIGHT)) $id"
  done | sort -rn | awk '{print $2}'
}

wait_windows() {
  local count=$1 ids
  for _ in $(seq 300); do
    ids=$(game_windows)
    if [ "$(grep -c . <<<"$ids")" -ge "$count" ]; then
      WID=$(sed -n 1p <<<"$ids")
      BOX=$(sed -n 2p <<<"$ids")
      window_geometry
      # Let the first paint finish before any input.
      sleep 1
      return 0
    fi
    kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended before showing $count window(s)"
    sleep 0.1
  done
  fail "not $count window(s) \"$TITLE\" after 30 s"
}

wait_other_window() {
  local first=$1 id
  wait_windows 2
  for id in $(game_windows); do
    [ "$id" = "$first" ] || WID=$id
  done
  [ "$WID" != "$first" ] || fail "no game window besides $first"
  window_geometry
}

window_geometry() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$WID")"
  WX=$X WY=$Y WW=$WIDTH WH=$HEIGHT
  PX=$(scaled $FRAME)
  PY=$(scaled $((TOOL_BAR_H + FRAME)))
  PW=$((WW - $(scaled $((2 * FRAME)))))
  PH=$((WH - $(scaled $((TOOL_BAR_H + STRIP_H + BOTTOM_PANEL_H + 2 * FRAME)))))
  STRIP_Y=$((WH - $(scaled $((BOTTOM_PANEL_H + STRIP_H)))))
}

paint_area() {
  AREA=$(awk -v s="${SCALE:-1}" -v x="$WX" -v y="$WY" -v w="$WW" -v h="$WH" -v f=$FRAME \
    -v t=$TOOL_BAR_H -v b=$((STRIP_H + BOTTOM_PANEL_H)) 'BEGIN {
    lw = int(w / s + 0.5); lh = int(h / s + 0.5)
    l = int(f * s + 0.999999); tp = int((t + f) * s + 0.999999)
    r = int((lw - f) * s + 1e-6); bt = int((lh - b - f) * s + 1e-6)
    printf "%d,%d,%d,%d", x + l, y + tp, r - l, bt - tp }')
  BACKGROUND="@$((WX + 1)),$((WY + $(scaled $((SIZE_BOX_Y + SIZE_BOX_H - 1)))))"
}

cell_centre() {
  local i=$1 j=$2 s=${3:-$(scaled $START_PITCH)}
  CX=$((PX + s * (PW / s / 2 + i) + s / 2))
  CY=$((PY + s * (PH / s / 2 + j) + s / 2))
  SX=$((WX + CX))
  SY=$((WY + CY))
}

click_cell() {
  cell_centre "$1" "$2"
  xdotool mousemove --window "$WID" "$CX" "$CY" click "${3:-1}"
}

close_game() {
  case $1 in
    window) "$WM_CLOSE" "$WID" ;;
    sigterm) kill -TERM "$GAME_PID" ;;
    taskkill) wine taskkill /im "$(basename "$GAME")" >/dev/null 2>&1 || fail "taskkill found no $(basename "$GAME")" ;;
    *) fail "unknown way of closing: $1" ;;
  esac
  wait_game_end
}

wait_game_end() {
  local status=0
  for _ in $(seq 300); do
    kill -0 "$GAME_PID" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$GAME_PID" 2>/dev/null && fail "the game did not end after the close"
  wait "$GAME_PID" || status=$?
  GAME_PID=""
  [ "$status" -eq 0 ] || fail "exit code $status"
}

wait_game_end_unasked() {
  for _ in $(seq 300); do
    kill -0 "$GAME_PID" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$GAME_PID" 2>/dev/null && fail "the game did not end without its $1"
  STATUS=0
  wait "$GAME_PID" || STATUS=$?
  GAME_PID=""
  # Qt's platform plugin chooses the exit code (1); a signal would be 128 or more.
  [ "$STATUS" -lt 128 ] || fail "the game died with exit code $STATUS"
}

# The usual start of a test of the real game: a scratch copy of MOX (named NAME), its own X
# server of 1280 x 1024, and SAVE and HSCORE naming the game files in its still fresh folder.
# Usage: scratch_game_on_xvfb MOX NAME
scratch_game_on_xvfb() {
  scratch_game "$1" "$2"
  start_xvfb "$SCRATCH" 1280x1024x24 || fail "no X server"
  game_files "$GAME_DIR"
}

read_int() {
  od -An -v --endian=little -t "d$3" -j "$2" -N "$3" "$1" | tr -d ' '
}

game_files() {
  SAVE=$1/save.sav
  HSCORE=$1/hscore.sav
  if [ -e "$SAVE" ] || [ -e "$HSCORE" ]; then
    fail "$1 is not fresh: it holds a game file already"
  fi
}

# save.sav: magic (8 bytes), version (2 at 8), points (8 at 10), flags (4 at 18), opened cells
# (4 at 22), bomb ratio, cell count (8 at 30), then one byte a cell from 38. hscore.sav: 8 bytes.
saved_counts() {
  FLAGS=$(read_int "$1" 18 4)
  OPENED=$(read_int "$1" 22 4)
}

check_game_files() {
  local size
  [ -f "$SAVE" ] || fail "no save.sav after the close"
  [ -f "$HSCORE" ] || fail "no hscore.sav after the close"
  size=$(stat -c %s "$SAVE")
  [ "$size" -ge 38 ] || fail "save.sav has only $size bytes"
  [ "$(head -c 8 "$SAVE")" = "mox_save" ] || fail "save.sav does not begin with the magic"
  [ "$(read_int "$SAVE" 8 2)" -eq 0 ] || fail "save.sav has version $(read_int "$SAVE" 8 2)"
  saved_counts "$SAVE"
  CELLS=$(read_int "$SAVE" 30 8)
  [ "$size" -eq $((38 + CELLS)) ] || fail "save.sav has $size bytes for $CELLS cells"
  [ "$OPENED" -ge 9 ] || fail "only $OPENED cells opened after the first click"
  [ "$(stat -c %s "$HSCORE")" -eq 8 ] || fail "hscore.sav is not 8 bytes"
  HIGH=$(read_int "$HSCORE" 0 8)
  [ "$HIGH" -ge 1 ] || fail "high score $HIGH after opening $OPENED cells"
}

check_kept() {
  [ -f "$SAVE.bak" ] || fail "save.sav was replaced without a copy (no save.sav.bak)"
  cmp "$1" "$SAVE.bak" || fail "save.sav.bak is not the save.sav that was there before the close"
}

keep_game_files() {
  cp "$SAVE" "$SCRATCH/first.sav"
  cp "$HSCORE" "$SCRATCH/first.hscore"
}

check_restored() {
  cmp "$SCRATCH/first.sav" "$SAVE" || fail "the restored field was not saved unchanged"
  cmp "$SCRATCH/first.hscore" "$HSCORE" || fail "the high score changed without play"
}
