# shellcheck shell=bash disable=SC2034 # the variables set here are read by the sourcing scripts
# Sourced by every script that plays the real game under a virtual X server (tests/e2e,
# tests/package, tests/windows, tools/screenshot.sh): the one place that knows where the game's
# window puts its parts, how a game is started and closed, and what its two files look like.
# Sourcing only defines (the functions, and the layout of the game files that MOX_SAVE_LAYOUT
# names); nothing runs. Needs bash, and xdotool for the window functions.
#
#   require_tools TOOL...      exits 77 (ctest's skip) when a tool is not installed
#   fail MESSAGE...            prints FAIL and the game's log ($SCRATCH/game.log), exits 1
#   make_scratch NAME          SCRATCH: a fresh folder, removed at exit with the game and Xvfb
#                              stopped; a function extra_cleanup, when defined, runs first;
#                              LSAN_OPTIONS pass over the X platform's known leak (the list in
#                              SCRATCH, readable by any user)
#   scratch_game EXE NAME [FOLDER]
#                              make_scratch, then a copy of the built game and its images:
#                              GAME_DIR its folder (named FOLDER, default "game"), GAME the
#                              executable
#   start_xvfb DIR GEOMETRY    a private X server: sets XVFB_PID, exports DISPLAY
#   set_xft_dpi DPI            the desktop's font resolution on that server (Xft.dpi in the root
#                              window's resources), as a desktop sets it; Qt takes it for the
#                              display scale (144 is 150 %, 192 is 200 %)
#   wait_wayland PID LOG       waits up to 10 s for the socket $XDG_RUNTIME_DIR/$WAYLAND_DISPLAY
#                              of the compositor PID (weston), failing with its LOG if none comes
#   start_game [COMMAND...]    starts COMMAND (default "$GAME") in $SCRATCH, output to game.log:
#                              GAME_PID; then wait_windows 1
#   wait_still                 waits up to 9 s until window WID stands still (its place and
#                              size the same in two looks 0.3 s apart)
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
#                              and waits for its end: request_close, then wait_game_end
#   request_close window|sigterm|taskkill
#                              asks the game to close that way and returns at once
#   wait_game_end              waits up to 30 s for GAME_PID to end; fails unless exit code 0
#   wait_game_gone MESSAGE     waits up to 30 s for GAME_PID to end, by any exit code (a process
#                              the system terminated): STATUS; fails with MESSAGE unless it ended
#   wait_game_end_unasked WHAT waits up to 30 s for GAME_PID to end on its own after WHAT went
#                              away; fails unless it did, without a signal: STATUS
#   save_field FILE NAME       field NAME of the game file FILE (SaveLayout.h: points, flags,
#                              open, ratio, cells, version of save.sav; high of hscore.sav)
#   put_save_field FILE NAME VALUE
#                              writes VALUE into field NAME of FILE, in place
#   new_save FILE [NAME=VALUE...]
#                              FILE: a save.sav header with the magic and version of ours, the
#                              fields named, the others 0; the caller appends the cells
#   whole_high_score FILE      true when hscore.sav FILE has the size of the high score
#   cell_bytes FILE            the cells of save.sav FILE, one decimal byte a line
#   field_bytes FILE           FIELD: the cells of save.sav FILE, one byte an element
#   cell_state X Y             STATE: what FIELD holds of cell (X, Y): open, covered (also a
#                              cell not made yet) or flagged
#   covered_cell FILE [N]      CELL_X CELL_Y: the Nth (default first) covered cell in view in
#                              save.sav FILE, row by row
#   check_save_layout FILE     FILE is a whole save.sav: magic, version, size for its cells
#   now_us                     the time in microseconds since the epoch
#   wait_box [SECONDS]         waits (default 20 s) for a box of the game besides WID: BOX,
#                              the newest when boxes stand over each other
#   no_box_within SECONDS      fails when a box of the game appears within SECONDS
#   box_text                   BOX_TEXT: the text of BOX as it is shown, read off a screenshot;
#                              with BOX_TEXT_FROM=clipboard (a Windows box) copied by Ctrl+C
#   answer_box ok|cancel       presses the button in BOX and waits for the box to go
#   answer_boxes COUNT         waits for COUNT boxes at once, reads them and answers each with
#                              OK, the newest (the one on top) first: BOX_TEXTS, their texts
#   told TEXT WHAT             fails unless BOX_TEXTS holds TEXT; WHAT told it
#   close_with_failed_save TEXT
#                              the player's close (request_close ${CLOSE_BY:-window}) whose save
#                              fails: the error box comes while the window is still there and
#                              says TEXT (told)
#   close_without_save_folder ok|cancel TEXT
#                              after a start where no folder takes the saves (its boxes
#                              answered): play goes on without another box, and the player's
#                              close fails with TEXT while the window is there. ok keeps the
#                              window; then remove_cause (the caller's) takes the cause away and
#                              a second close saves the flags set meanwhile. cancel ends the game
#                              without saving. CASE names the case in the PASS line.
#   window_shown ID            true while window ID is on the screen
#   saved_counts FILE          FLAGS and OPENED: the counters of the saved game FILE
#   game_files DIR             SAVE and HSCORE: the two game files in DIR; fails if one exists
#   check_game_files           both well formed after one opening click: OPENED, CELLS, HIGH
#   check_kept FILE            save.sav was moved aside before the close wrote: save.sav.bak
#                              is FILE byte for byte
#   keep_game_files            copies both aside for check_restored
#   first_saved_game           a first game: the middle opened, the window closed, both files
#                              checked (check_game_files) and kept (keep_game_files)
#   check_restored             both are byte for byte the kept ones
#
#   start_copies COUNT [COMMAND...]
#                              starts COUNT copies of COMMAND (default "$GAME") in $SCRATCH at
#                              once, each on the same folder: PIDS; WINDOWS their windows in that
#                              order, moved side by side (the third below the first two)
#   play_copies                copy C sets C flags in row C - 5, then every copy opens the
#                              middle, the last moves just before the end
#   wait_copies_end RUN        waits up to 30 s for every copy to end; fails unless each exit
#                              code is 0
#   check_copies_kept RUN      after the copies closed: every copy's field is in one of the
#                              save.sav* files, hscore.sav holds the highest score of them; counts
#                              fields kept twice and older states (TWICE, OLDER, WITH_EXTRA)
#   copies_summary RUNS        the closing line of a test of copies: PASS and those counts
#
#   scaled LENGTH              LENGTH of the layout in device pixels at SCALE, rounded
#
#   click_restart              a click on "Neustart" in WID
#   start_window_manager       openbox on the X server, with no configuration of the machine's:
#                              WM_PID; waits until it manages the screen
#   active_window              ACTIVE: the window the window manager calls active (decimal)
#   unusable_lock CASE DIR     makes DIR/mox.lock something no lock can be had on: fifo,
#                              directory, link (to a file of someone's beside it), dangling-link;
#                              no-locks leaves it, a file system whose flock fails with ENOLCK:
#                              the shim NO_LOCKS (the caller's) preloaded. RUN_GAME: the command
#                              words that start a game in that case, "$GAME" last
#   check_lock_unchanged CASE DIR
#                              fails unless DIR/mox.lock is still what unusable_lock made of it
#   folder_state DIR           every name in DIR with its size and checksum, one a line
#   check_left_alone_after_second_start window|taskkill
#                              the folder is BEFORE (folder_state GAME_DIR) to the byte; then the
#                              first game plays on (a flag at (5, 3)) and its close saves its
#                              own game, the flag at (-5, -3) set before with it, nothing kept aside
#   disk_game                  DISK_GAME: a file with the game on disk beside SAVE as the next
#                              start loads it (save.sav with the journal replayed), in
#                              save.sav's layout, made by the program MOX_SAVED_GAME (under wine
#                              the Windows one); false while it cannot be read
#   wait_autosaved             waits up to 6 s (two autosave intervals) for a game on disk
#   wait_saved_flag X Y WHAT   waits up to 6 s for the game on disk to hold a flag at (X, Y);
#                              fails naming WHAT
#   wait_fresh_game_saved      waits up to 6 s for the game on disk to hold nothing opened or
#                              flagged (the new game of Neustart)
#   check_flags_kept CELL...   each "X Y" of CELL is not covered in save.sav: its flag was
#                              saved (or an opening flooded over the cell before it was set)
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
  # exit; only that is passed over. The list is read from the scratch folder: a game run as
  # another user may not enter the clone (a home folder of mode 700), where a missing list
  # would fail it.
  cp "$E2E_LIB_DIR/lsan.supp" "$SCRATCH/lsan.supp"
  chmod 644 "$SCRATCH/lsan.supp"
  export LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$SCRATCH/lsan.supp:print_suppressions=0
}

scratch_game() {
  make_scratch "$2"
  GAME_DIR=$SCRATCH/${3:-game}
  mkdir "$GAME_DIR"
  cp "$1" "$GAME_DIR/"
  cp -r "$(dirname "$1")/images" "$GAME_DIR/"
  GAME=$GAME_DIR/$(basename "$1")
}

start_xvfb() {
  local scratch=$1 geometry=$2
  # Xvfb picks a free display itself and names it on the descriptor, so parallel runs never meet.
  Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp -noreset 3>"$scratch/display" 2>"$scratch/xvfb.log" &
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

wait_wayland() {
  for _ in $(seq 100); do
    [ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ] && return 0
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  [ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ] || fail "weston did not start: $(cat "$2")"
}

start_game() {
  [ $# -gt 0 ] || set -- "$GAME"
  (cd "$SCRATCH" && exec "$@") >>"$SCRATCH/game.log" 2>&1 &
  GAME_PID=$!
  wait_windows 1
}

wait_still() {
  local last="" now
  for _ in $(seq 30); do
    now=$(xwininfo -id "$WID" | grep -E "Absolute|Width|Height" | tr -d ' \n')
    [ "$now" = "$last" ] && return 0
    last=$now
    sleep 0.3
  done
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

# EPOCHREALTIME without its decimal point (a comma in some locales).
now_us() {
  echo "${EPOCHREALTIME//[.,]/}"
}

# The newest box of the game: the highest window id but the main window's (a client numbers
# its windows upwards), so that of boxes shown over each other the one on top is taken.
newest_box() {
  game_windows | { grep -vx "$WID" || true; } | sort -n | tail -n1
}

wait_box() {
  local deadline=$(($(now_us) + ${1:-20} * 1000000))
  while [ "$(now_us)" -lt "$deadline" ]; do
    BOX=$(newest_box)
    if [ -n "$BOX" ]; then
      # Let the box paint before it is read or answered.
      sleep 0.5
      return 0
    fi
    kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended while a box was awaited"
    sleep 0.1
  done
  fail "no box of the game within ${1:-20} s"
}

no_box_within() {
  local deadline=$(($(now_us) + $1 * 1000000))
  while [ "$(now_us)" -lt "$deadline" ]; do
    [ "$(game_windows | grep -c .)" -le 1 ] || fail "a box came up: $(box_text_or_nothing)"
    sleep 0.1
  done
}

# OCR of the box at three times its size: the text of a Qt message box cannot be copied on X11.
# One thread: tesseract's threads wait for each other without end on a busy machine.
box_text() {
  if [ "${BOX_TEXT_FROM:-}" = clipboard ]; then
    # A Windows message box copies its text on Ctrl+C: exact, where OCR of its small font is
    # not. The clipboard is emptied first, so that a box that copies nothing reads as empty.
    printf '' | xclip -selection clipboard
    xdotool windowfocus --sync "$BOX" 2>/dev/null || true
    xdotool key --clearmodifiers ctrl+c
    sleep 0.5
    BOX_TEXT=$(xclip -o -selection clipboard 2>/dev/null | tr '\r\n' '  ' || true)
    return 0
  fi
  import -window "$BOX" "$SCRATCH/box.png"
  convert "$SCRATCH/box.png" -resize 300% -colorspace Gray "$SCRATCH/box-large.png"
  BOX_TEXT=$(OMP_THREAD_LIMIT=1 tesseract "$SCRATCH/box-large.png" - 2>/dev/null | tr '\n' ' ')
}

box_text_or_nothing() {
  BOX=$(newest_box)
  [ -n "$BOX" ] && command -v tesseract >/dev/null && box_text && echo "$BOX_TEXT"
  return 0
}

# OK is the default button and Escape's; Tab moves to Cancel. Qt gives keys to the window that
# has the input focus, whichever window they were sent to: the box gets the focus first. OK is
# pressed again when the box is still there after a while (Qt moved the focus on its own, as it
# does when another box closes); Cancel's keys are not, as a second Tab would go back to OK.
answer_box() {
  local keys try
  case $1 in
    ok) keys="Return" ;;
    cancel) keys="Tab space" ;;
    *) fail "unknown answer: $1" ;;
  esac
  for try in 1 2 3; do
    xdotool windowfocus --sync "$BOX" 2>/dev/null || true
    # shellcheck disable=SC2086 # one key or two
    xdotool key --clearmodifiers $keys
    for _ in $(seq 30); do
      window_shown "$BOX" || return 0
      sleep 0.1
    done
    [ "$1" = ok ] || break
  done
  fail "the box stayed after $1"
}

answer_boxes() {
  wait_windows $(($1 + 1))
  BOX_TEXTS=""
  for _ in $(seq "$1"); do
    BOX=$(newest_box)
    box_text
    BOX_TEXTS="$BOX_TEXTS | $BOX_TEXT"
    answer_box ok
  done
}

told() {
  case $BOX_TEXTS in
    *"$1"*) ;;
    *) fail "$2: the boxes say '$BOX_TEXTS', not '$1'" ;;
  esac
}

close_with_failed_save() {
  request_close "${CLOSE_BY:-window}"
  wait_box 20
  window_shown "$WID" || fail "the main window went before the error box of the close"
  box_text
  BOX_TEXTS=$BOX_TEXT
  told "$1" "the close"
}

close_without_save_folder() {
  # Play goes on.
  click_cell 0 0

  case $1 in
    ok)
      # Two more intervals of play, each with a failed autosave: nothing more is told.
      click_cell -6 -3 3
      sleep 1
      click_cell 6 3 3
      no_box_within 7
      close_with_failed_save "$2"
      answer_box ok
      sleep 1
      { kill -0 "$GAME_PID" 2>/dev/null && window_shown "$WID"; } ||
        fail "OK in the error box of the close did not keep the window open"
      [ ! -e "$GAME_DIR/save.sav" ] || [ -d "$GAME_DIR/save.sav" ] || fail "a save.sav was written though the folder takes none"
      remove_cause
      close_game "${CLOSE_BY:-window}"
      check_game_files
      check_flags_kept "-6 -3" "6 3"
      echo "PASS ($CASE, ok): told at the start or first autosave, once; the window stayed after OK;" \
        "the second close saved $OPENED cells open, high score $HIGH"
      ;;
    cancel)
      close_with_failed_save "$2"
      # The cause gone while the box asks, for longer than an autosave interval: no autosave
      # runs meanwhile, and Cancel still saves nothing.
      remove_cause
      sleep 4
      # Ended, not tried again: a second try would fail and ask again.
      answer_box cancel
      wait_game_end
      # The high score may have been written by the close before it asked: a failed save.sav
      # does not cost the high score.
      [ ! -f "$SAVE" ] || fail "Cancel saved the field: $(names_in "$GAME_DIR")"
      [ -z "$(find "$GAME_DIR" -maxdepth 1 -name '*.tmp')" ] || fail "Cancel left temporary files"
      echo "PASS ($CASE, cancel): the close's error box came with the window; Cancel ended without saving"
      ;;
    *) fail "unknown answer $1" ;;
  esac
}

# The names in folder DIR, sorted, on one line.
names_in() {
  find "$1" -mindepth 1 -maxdepth 1 -printf '%f\n' 2>&1 | sort | tr '\n' ' '
}

window_shown() {
  xwininfo -id "$1" 2>/dev/null | grep -q IsViewable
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

request_close() {
  case $1 in
    window) "$WM_CLOSE" "$WID" ;;
    sigterm) kill -TERM "$GAME_PID" ;;
    taskkill) wine taskkill /im "$(basename "$GAME")" >/dev/null 2>&1 || fail "taskkill found no $(basename "$GAME")" ;;
    *) fail "unknown way of closing: $1" ;;
  esac
}

close_game() {
  request_close "$1"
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

wait_game_gone() {
  for _ in $(seq 300); do
    kill -0 "$GAME_PID" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$GAME_PID" 2>/dev/null && fail "$1"
  STATUS=0
  wait "$GAME_PID" || STATUS=$?
  GAME_PID=""
}

wait_game_end_unasked() {
  wait_game_gone "the game did not end without its $1"
  # Qt's platform plugin chooses the exit code (1); a signal would be 128 or more.
  [ "$STATUS" -lt 128 ] || fail "the game died with exit code $STATUS"
}

# Neustart in the tool bar: its middle.
RESTART_X=265
RESTART_Y=28
click_restart() {
  xdotool mousemove --window "$WID" "$(scaled $RESTART_X)" "$(scaled $RESTART_Y)" click 1
}

start_window_manager() {
  mkdir -p "$SCRATCH/config"
  XDG_CONFIG_HOME=$SCRATCH/config openbox >"$SCRATCH/openbox.log" 2>&1 &
  WM_PID=$!
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return 0
    sleep 0.1
  done
  fail "openbox did not start: $(cat "$SCRATCH/openbox.log")"
}

active_window() {
  ACTIVE=$(xprop -root _NET_ACTIVE_WINDOW | sed -n 's/.*window id # \(0x[0-9a-f]*\).*/\1/p')
  ACTIVE=$((${ACTIVE:-0}))
}

unusable_lock() {
  local lock=$2/mox.lock
  RUN_GAME=("$GAME")
  case $1 in
    fifo) mkfifo "$lock" ;;
    directory) mkdir "$lock" ;;
    link)
      echo "someone's" >"$2/someones-file"
      ln -s someones-file "$lock"
      ;;
    dangling-link) ln -s nowhere "$lock" ;;
    no-locks)
      [ -f "${NO_LOCKS:-}" ] || fail "no shim for a file system without locks"
      # A sanitizer build wants its runtime first; the shim only stands in for flock.
      RUN_GAME=(env "LD_PRELOAD=$NO_LOCKS"
        "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" "$GAME")
      ;;
    *) fail "unknown lock case $1" ;;
  esac
}

check_lock_unchanged() {
  local lock=$2/mox.lock
  case $1 in
    fifo) [ -p "$lock" ] || fail "mox.lock is no FIFO any more" ;;
    directory) { [ -d "$lock" ] && [ -z "$(ls -A "$lock")" ]; } || fail "the folder mox.lock changed" ;;
    link)
      [ "$(readlink "$lock")" = someones-file ] || fail "the link mox.lock changed"
      [ "$(cat "$2/someones-file")" = "someone's" ] || fail "the file the link points to changed"
      ;;
    dangling-link)
      [ "$(readlink "$lock")" = nowhere ] || fail "the link mox.lock changed"
      [ ! -e "$2/nowhere" ] || fail "a file was made where the dangling link points"
      ;;
    no-locks) ;;
  esac
}

folder_state() {
  local name
  find "$1" -mindepth 1 -maxdepth 1 -not -name images -printf '%f\n' | sort | while read -r name; do
    if [ -f "$1/$name" ] && [ ! -L "$1/$name" ]; then
      echo "$name $(stat -c '%s %a' "$1/$name") $(md5sum <"$1/$name" | cut -d' ' -f1)"
    else
      echo "$name $(stat -c %F "$1/$name")"
    fi
  done
}

disk_game() {
  local folder=${SAVE%/*}
  DISK_GAME=$SCRATCH/on_disk.sav
  rm -f "$DISK_GAME"
  case ${MOX_SAVED_GAME:?the test names no saved_game program in MOX_SAVED_GAME} in
    *.exe)
      wine "$MOX_SAVED_GAME" "$(winepath -w "$folder" | tr -d '\r')" \
        "$(winepath -w "$DISK_GAME" | tr -d '\r')" >/dev/null 2>&1
      ;;
    *) "$MOX_SAVED_GAME" "$folder" "$DISK_GAME" >/dev/null 2>&1 ;;
  esac
}

# Waits up to 6 s, two autosave intervals, for the game on disk to pass the test command "$@".
wait_disk_game() {
  local deadline=$(($(now_us) + 6000000))
  while [ "$(now_us)" -lt "$deadline" ]; do
    if [ -f "$SAVE" ] && disk_game && "$@"; then
      return 0
    fi
    sleep 0.1
  done
  return 1
}

disk_game_flagged() {
  field_bytes "$DISK_GAME"
  cell_state "$1" "$2"
  [ "$STATE" = flagged ]
}

disk_game_fresh() {
  saved_counts "$DISK_GAME"
  [ "$OPENED" -eq 0 ] && [ "$FLAGS" -eq 0 ]
}

check_left_alone_after_second_start() {
  [ "$(folder_state "$GAME_DIR")" = "$BEFORE" ] || fail "the second start changed the folder:
$(diff <(echo "$BEFORE") <(folder_state "$GAME_DIR"))"
  window_geometry
  click_cell 5 3 3
  sleep 0.5
  close_game "$1"
  check_game_files
  check_flags_kept "-5 -3" "5 3"
  [ ! -e "$SAVE.bak" ] || fail "the first game's field was kept aside"
}

wait_autosaved() {
  wait_disk_game true || fail "the autosave wrote nothing within 6 s"
}

wait_saved_flag() {
  wait_disk_game disk_game_flagged "$1" "$2" || fail "$3: the flag at ($1, $2) is not on disk after 6 s"
}

wait_fresh_game_saved() {
  wait_disk_game disk_game_fresh || fail "the new game of Neustart is not on disk after 6 s"
}

check_flags_kept() {
  local cell
  field_bytes "$SAVE"
  for cell; do
    # shellcheck disable=SC2086 # two numbers
    cell_state $cell
    [ "$STATE" != covered ] || fail "the flag at ($cell) is not in save.sav"
  done
}

# The usual start of a test of the real game: a scratch copy of MOX (named NAME), its own X
# server of 1280 x 1024, and SAVE and HSCORE naming the game files in its still fresh folder.
# Usage: scratch_game_on_xvfb MOX NAME [FOLDER]
scratch_game_on_xvfb() {
  scratch_game "$1" "$2" "${3:-game}"
  start_xvfb "$SCRATCH" 1280x1024x24 || fail "no X server"
  game_files "$GAME_DIR"
}

# The layout of the game files, as model/SaveLayout.h states it: SAVE_FIELDS maps a field's name
# to its offset and size, SAVE_HEADER_SIZE is where the cells of save.sav begin,
# SAVE_HIGH_SCORE_SIZE the size of hscore.sav, SAVE_MAGIC and SAVE_VERSION begin save.sav. The
# file that MOX_SAVE_LAYOUT names holds them (written by write_save_layout of tests/support; ctest
# sets it for every script's test); without it, the functions that read or write a game file fail.
declare -gA SAVE_FIELDS=()
if [ -n "${MOX_SAVE_LAYOUT:-}" ]; then
  # shellcheck disable=SC1090 # written by the build
  . "$MOX_SAVE_LAYOUT" || {
    echo "FAIL: the layout of the game files cannot be read from $MOX_SAVE_LAYOUT" >&2
    exit 1
  }
fi

need_save_layout() {
  [ -n "${SAVE_FIELDS[high]:-}" ] ||
    fail "no layout of the game files: MOX_SAVE_LAYOUT must name the file that write_save_layout writes"
}

# FIELD_OFFSET and FIELD_SIZE of the field named $1.
save_field_place() {
  need_save_layout
  [ -n "${SAVE_FIELDS[$1]:-}" ] || fail "no field $1 in the game files"
  read -r FIELD_OFFSET FIELD_SIZE <<<"${SAVE_FIELDS[$1]}"
}

save_field() {
  save_field_place "$2"
  od -An -v --endian=little -t "d$FIELD_SIZE" -j "$FIELD_OFFSET" -N "$FIELD_SIZE" "$1" | tr -d ' '
}

put_save_field() {
  local i bytes=""
  save_field_place "$2"
  for ((i = 0; i < FIELD_SIZE; i++)); do
    bytes+=$(printf '\\x%02x' $((($3 >> (8 * i)) & 255)))
  done
  # shellcheck disable=SC2059 # the bytes are the format
  printf "$bytes" | dd of="$1" bs=1 seek="$FIELD_OFFSET" conv=notrunc status=none
}

new_save() {
  local file=$1 pair
  shift
  need_save_layout
  head -c "$SAVE_HEADER_SIZE" /dev/zero >"$file"
  printf '%s' "$SAVE_MAGIC" | dd of="$file" bs=1 conv=notrunc status=none
  put_save_field "$file" version "$SAVE_VERSION"
  for pair; do
    put_save_field "$file" "${pair%%=*}" "${pair#*=}"
  done
}

whole_high_score() {
  need_save_layout
  [ -f "$1" ] && [ "$(stat -c %s "$1")" -eq "$SAVE_HIGH_SCORE_SIZE" ]
}

game_files() {
  SAVE=$1/save.sav
  HSCORE=$1/hscore.sav
  if [ -e "$SAVE" ] || [ -e "$HSCORE" ]; then
    fail "$1 is not fresh: it holds a game file already"
  fi
}

cell_bytes() {
  need_save_layout
  od -An -v -t u1 -w1 -j "$SAVE_HEADER_SIZE" "$1" | tr -d ' '
}

field_bytes() {
  mapfile -t FIELD < <(cell_bytes "$1")
}

# Cell (X, Y) of the field lies at the index of the Cantor pairing of the zigzag codes of X
# and Y; its byte holds the state in the high nibble.
cell_state() {
  local a b s index
  a=$(($1 >= 0 ? 2 * $1 : -2 * $1 - 1))
  b=$(($2 >= 0 ? 2 * $2 : -2 * $2 - 1))
  s=$((a + b))
  index=$((s * (s + 1) / 2 + b))
  STATE=covered
  [ "$index" -lt "${#FIELD[@]}" ] || return 0
  case $((FIELD[index] & 0xF0)) in
    0) STATE=open ;;
    16) STATE=covered ;;
    32) STATE=flagged ;;
    *) STATE="unknown(${FIELD[index]})" ;;
  esac
}

covered_cell() {
  local i j n=${2:-1}
  field_bytes "$1"
  for j in $(seq -3 3); do
    for i in $(seq -6 6); do
      cell_state "$i" "$j"
      if [ "$STATE" = covered ]; then
        n=$((n - 1))
        if [ "$n" -eq 0 ]; then
          CELL_X=$i CELL_Y=$j
          return 0
        fi
      fi
    done
  done
  fail "no covered cell in view"
}

check_save_layout() {
  local size cells
  need_save_layout
  [ -f "$1" ] || fail "no $1"
  size=$(stat -c %s "$1")
  [ "$size" -ge "$SAVE_HEADER_SIZE" ] || fail "$1 has only $size bytes"
  [ "$(head -c ${#SAVE_MAGIC} "$1")" = "$SAVE_MAGIC" ] || fail "$1 does not begin with the magic"
  [ "$(save_field "$1" version)" -eq "$SAVE_VERSION" ] || fail "$1 has version $(save_field "$1" version)"
  cells=$(save_field "$1" cells)
  [ "$size" -eq $((SAVE_HEADER_SIZE + cells)) ] || fail "$1 has $size bytes for $cells cells"
}

saved_counts() {
  FLAGS=$(save_field "$1" flags)
  OPENED=$(save_field "$1" open)
}

check_game_files() {
  [ -f "$HSCORE" ] || fail "no hscore.sav after the close"
  check_save_layout "$SAVE"
  saved_counts "$SAVE"
  CELLS=$(save_field "$SAVE" cells)
  [ "$OPENED" -ge 9 ] || fail "only $OPENED cells opened after the first click"
  whole_high_score "$HSCORE" || fail "hscore.sav is not the size of the high score"
  HIGH=$(save_field "$HSCORE" high)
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

first_saved_game() {
  start_game
  click_cell 0 0
  sleep 0.5
  close_game window
  check_game_files
  keep_game_files
}

check_restored() {
  cmp "$SCRATCH/first.sav" "$SAVE" || fail "the restored field was not saved unchanged"
  cmp "$SCRATCH/first.hscore" "$HSCORE" || fail "the high score changed without play"
}

start_copies() {
  local count=$1 deadline pid id k
  shift
  [ $# -gt 0 ] || set -- "$GAME"
  PIDS=()
  for _ in $(seq "$count"); do
    (cd "$SCRATCH" && exec "$@") >>"$SCRATCH/game.log" 2>&1 &
    PIDS+=($!)
  done
  deadline=$(($(now_us) + 30000000))
  WINDOWS=()
  for pid in "${PIDS[@]}"; do
    id=""
    while [ -z "$id" ]; do
      [ "$(now_us)" -lt "$deadline" ] || fail "copy $pid showed no window within 30 s"
      kill -0 "$pid" 2>/dev/null || fail "copy $pid ended before showing its window"
      id=$(xdotool search --all --onlyvisible --pid "$pid" --name "^$TITLE\$" 2>/dev/null | head -n1 || true)
      [ -n "$id" ] || sleep 0.1
    done
    WINDOWS+=("$id")
  done
  # Let the first paints finish before any input: the game places its window once more at its
  # first paint, and a move before that may be undone.
  sleep 1
  # The copies' windows open on top of each other: each gets a place of its own.
  for k in "${!WINDOWS[@]}"; do
    xdotool windowmove --sync "${WINDOWS[$k]}" $(((k % 2) * 600)) $(((k / 2) * 500))
  done
}

play_copies() {
  local c k
  for c in $(seq "${#WINDOWS[@]}"); do
    WID=${WINDOWS[$((c - 1))]}
    window_geometry
    for k in $(seq 0 $((c - 1))); do
      click_cell $((k - 7)) $((c - 5)) 3
    done
  done
  # The last moves come just before the end, so that the closes have something to write.
  for c in $(seq "${#WINDOWS[@]}"); do
    WID=${WINDOWS[$((c - 1))]}
    window_geometry
    click_cell 0 0
  done
}

wait_copies_end() {
  local pid status deadline=$(($(now_us) + 30000000))
  for pid in "${PIDS[@]}"; do
    while kill -0 "$pid" 2>/dev/null; do
      [ "$(now_us)" -lt "$deadline" ] || fail "run $1: copy $pid did not end within 30 s of the close"
      sleep 0.1
    done
    status=0
    wait "$pid" || status=$?
    [ "$status" -eq 0 ] || fail "run $1: a copy ended with exit code $status"
  done
  PIDS=()
}

# The file that holds copy C's whole field: C flags, those of row C - 5, the middle open.
holds_field_of() {
  local c=$1 file=$2 k
  [ "$(save_field "$file" flags)" -eq "$c" ] || return 1
  field_bytes "$file"
  cell_state 0 0
  [ "$STATE" = open ] || return 1
  for k in $(seq 0 $((c - 1))); do
    cell_state $((k - 7)) $((c - 5))
    [ "$STATE" = flagged ] || return 1
  done
}

check_copies_kept() {
  local run=$1 copies=${#WINDOWS[@]} files file found points highest=0 same=0 extra c k other
  files=("$GAME_DIR"/save.sav*)
  for file in "${files[@]}"; do
    check_save_layout "$file"
  done
  for c in $(seq "$copies"); do
    found=""
    for file in "${files[@]}"; do
      if holds_field_of "$c" "$file"; then
        found=$file
        break
      fi
    done
    [ -n "$found" ] || fail "run $run: the field of copy $c is lost; there are $(names_in "$GAME_DIR")"
    points=$(save_field "$found" points)
    [ "$points" -le "$highest" ] || highest=$points
  done
  whole_high_score "$HSCORE" || fail "run $run: no whole hscore.sav"
  [ "$(save_field "$HSCORE" high)" -eq "$highest" ] ||
    fail "run $run: hscore.sav holds $(save_field "$HSCORE" high), the highest score played was $highest"
  # Beyond one file a copy: the same field twice (a copy whose close saved more than once,
  # each time after another copy), or an older state of it.
  for k in "${!files[@]}"; do
    for other in "${files[@]:k+1}"; do
      if cmp -s "${files[$k]}" "$other"; then
        same=$((same + 1))
        break
      fi
    done
  done
  extra=$((${#files[@]} - copies))
  TWICE=$((${TWICE:-0} + same)) OLDER=$((${OLDER:-0} + extra - same))
  [ "$extra" -eq 0 ] || WITH_EXTRA=$((${WITH_EXTRA:-0} + 1))
  echo "run $run: $copies fields kept in ${#files[@]} files, high score $highest"
}

copies_summary() {
  echo "PASS: $1 runs of ${#WINDOWS[@]} copies closing at once: every field kept, hscore.sav the" \
    "highest score each time; more files than copies in ${WITH_EXTRA:-0} runs: ${TWICE:-0} fields" \
    "kept twice, ${OLDER:-0} older states"
}
