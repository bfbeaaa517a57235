#!/usr/bin/env bash
# The Windows game under wine and Xvfb, from a scratch copy of its portable folder in a folder
# whose name has umlauts: the window appears, a click opens cells and changes the read-outs, a
# close saves both files beside Mox.exe, a second start restores the field byte for byte, and
# with a tile missing the error box names the file, OK goes on and Cancel closes the game.
# Usage: e2e_wine.sh PORTABLE-DIR [SCREENSHOT.png]
# WINEPREFIX, when set, names a prepared prefix to copy.
set -euo pipefail

PORTABLE=$1
SHOT=${2:-}
HERE=$(cd "$(dirname "$0")" && pwd)
TITLE="Mox - Sprengflur"

# shellcheck source=../e2e/scratch_game.sh
. "$HERE/../e2e/scratch_game.sh"
require_tools Xvfb xdotool wine wineserver xclip import compare

fail() {
  echo "FAIL: $*" >&2
  [ -f "${SCRATCH:-}/game.log" ] && sed 's/^/  game: /' "$SCRATCH/game.log" >&2
  exit 1
}

SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/mox-e2e-wine.XXXXXX")
GAME_PID=""
cleanup() {
  [ -n "$GAME_PID" ] && kill -KILL "$GAME_PID" 2>/dev/null || true
  stop_wine_display
  rm -rf "$SCRATCH"
}
trap cleanup EXIT

# shellcheck source=wine_display.sh
. "$HERE/wine_display.sh"
# shellcheck source=../e2e/game_files.sh
. "$HERE/../e2e/game_files.sh"
start_wine_display "$SCRATCH" || fail "no X server"

GAME_DIR="$SCRATCH/Spielstände von Jürgen/Mox-win64"
mkdir -p "$(dirname "$GAME_DIR")"
cp -r "$PORTABLE" "$GAME_DIR"
SAVE=$GAME_DIR/save.sav
HSCORE=$GAME_DIR/hscore.sav
[ ! -e "$SAVE" ] && [ ! -e "$HSCORE" ] || fail "the portable folder is not fresh"

# The game's top-level windows (the main window and its boxes share the title), newest last.
game_windows() {
  xdotool search --onlyvisible --name "^$TITLE\$" 2>/dev/null || true
}

# Waits until the game shows COUNT windows; sets WID to the newest.
wait_windows() {
  local count=$1
  for _ in $(seq 300); do
    mapfile -t WINDOWS < <(game_windows)
    if [ "${#WINDOWS[@]}" -ge "$count" ]; then
      WID=${WINDOWS[-1]}
      sleep 1
      return 0
    fi
    kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended before showing $count window(s)"
    sleep 0.1
  done
  fail "no window \"$TITLE\" after 30 s"
}

start_game() {
  (cd "$SCRATCH" && exec wine "$GAME_DIR/Mox.exe") >>"$SCRATCH/game.log" 2>&1 &
  GAME_PID=$!
}

# The close a player makes: WM_CLOSE to the game's windows.
close_game() {
  wine taskkill /im Mox.exe >/dev/null 2>&1 || fail "taskkill found no Mox.exe"
  wait_game_end
}

# Pixels that differ between two screenshots in the given region (WxH+X+Y).
changed_pixels() {
  compare -metric AE -extract "$3" "$1" "$2" null: 2>&1 | cut -d' ' -f1 || true
}

# First run: the window appears, a click in the middle of the field opens cells.
start_game
wait_windows 1
read -r WIN_W WIN_H < <(xdotool getwindowgeometry --shell "$WID" |
  awk -F= '/^WIDTH=/{w=$2} /^HEIGHT=/{h=$2} END{print w, h}')
import -window "$WID" "$SCRATCH/before.png"
# The paint box fills the window between the 48-pixel tool bar and the two bottom strips
# (18 + 48 pixels), inside a 2-pixel sunken border.
CLICK_X=$((WIN_W / 2))
CLICK_Y=$((48 + 2 + (WIN_H - 48 - 18 - 48 - 4) / 2))
xdotool mousemove --window "$WID" "$CLICK_X" "$CLICK_Y" click 1
sleep 1
import -window "$WID" "$SCRATCH/after.png"
[ -n "$SHOT" ] && cp "$SCRATCH/after.png" "$SHOT"
TOOLBAR_CHANGE=$(changed_pixels "$SCRATCH/before.png" "$SCRATCH/after.png" "${WIN_W}x48+0+0")
[ "${TOOLBAR_CHANGE:-0}" -gt 0 ] || fail "the read-outs did not change after the click"
FIELD_CHANGE=$(changed_pixels "$SCRATCH/before.png" "$SCRATCH/after.png" \
  "$((WIN_W - 4))x$((WIN_H - 48 - 18 - 48 - 4))+2+50")
[ "${FIELD_CHANGE:-0}" -gt 0 ] || fail "the field did not change after the click"
# The tile-size box (at 8, 16 in the window) shows its text: dark pixels in its edit field.
SIZE_TEXT=$(convert "$SCRATCH/after.png" -crop 80x20+10+20 +repage -colorspace Gray \
  -threshold 50% -format '%[fx:round(w*h*(1-mean))]' info:)
[ "$SIZE_TEXT" -gt 20 ] || fail "the tile-size box shows no text ($SIZE_TEXT dark pixels)"
close_game

check_game_files "$SAVE" "$HSCORE"
cp "$SAVE" "$SCRATCH/first.sav"
cp "$HSCORE" "$SCRATCH/first.hscore"

# Second run: no input; the field is restored and saved again unchanged.
start_game
wait_windows 1
close_game
cmp "$SCRATCH/first.sav" "$SAVE" || fail "the restored field was not saved unchanged"
cmp "$SCRATCH/first.hscore" "$HSCORE" || fail "the high score changed without play"

# A tile missing: the error box names it. Its text is read through the clipboard, where a
# Windows message box copies it on Ctrl+C.
MISSING="$GAME_DIR/images/32x32/5.bmp"
mv "$MISSING" "$SCRATCH/5.bmp"
start_game
wait_windows 1
xdotool windowactivate --sync "$WID" 2>/dev/null || xdotool windowfocus "$WID"
xdotool key --clearmodifiers ctrl+c
sleep 1
BOX_TEXT=$(xclip -o -selection clipboard 2>/dev/null || true)
case $BOX_TEXT in
  *"32x32\\5.bmp"*) ;;
  *) fail "the error box does not name the missing tile: '$BOX_TEXT'" ;;
esac
# OK goes on: the box closes and the window stays.
xdotool key --clearmodifiers Return
sleep 2
kill -0 "$GAME_PID" 2>/dev/null || fail "OK in the error box ended the game"
[ "$(game_windows | wc -l)" -ge 1 ] || fail "no game window after OK"
close_game
cmp "$SCRATCH/first.sav" "$SAVE" || fail "a start without tiles changed save.sav"

# Cancel closes the window the normal way: the game ends with exit code 0, its files intact.
start_game
wait_windows 1
xdotool windowactivate --sync "$WID" 2>/dev/null || xdotool windowfocus "$WID"
# OK is the default and the escape button: Tab moves to Cancel, Space presses it.
xdotool key --clearmodifiers Tab space
wait_game_end
[ -f "$SAVE" ] && [ -f "$HSCORE" ] || fail "Cancel lost a game file"
cmp "$SCRATCH/first.hscore" "$HSCORE" || fail "Cancel changed the high score"
mv "$SCRATCH/5.bmp" "$MISSING"

echo "PASS: $OPENED cells opened, $CELLS cells saved, high score $HIGH, under $GAME_DIR"
