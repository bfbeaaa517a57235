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

# shellcheck source=../e2e/e2e_lib.sh
. "$(dirname "$0")/../e2e/e2e_lib.sh"
# shellcheck source=wine_display.sh
. "$(dirname "$0")/wine_display.sh"
require_tools Xvfb xdotool wine wineserver xclip import compare

make_scratch mox-e2e-wine
extra_cleanup() { stop_wine_display; }
start_wine_display "$SCRATCH" || fail "no X server"

GAME_DIR="$SCRATCH/Spielstände von Jürgen/Mox-win64"
mkdir -p "$(dirname "$GAME_DIR")"
cp -r "$PORTABLE" "$GAME_DIR"
GAME=$GAME_DIR/Mox.exe
game_files "$GAME_DIR"

# Pixels that differ between two screenshots in the given region (WxH+X+Y).
changed_pixels() {
  compare -metric AE -extract "$3" "$1" "$2" null: 2>&1 | cut -d' ' -f1 || true
}

# First run: the window appears, a click in the middle of the field opens cells.
start_game wine "$GAME"
import -window "$WID" "$SCRATCH/before.png"
click_cell 0 0
sleep 1
import -window "$WID" "$SCRATCH/after.png"
[ -n "$SHOT" ] && cp "$SCRATCH/after.png" "$SHOT"
TOOLBAR_CHANGE=$(changed_pixels "$SCRATCH/before.png" "$SCRATCH/after.png" "${WW}x$TOOL_BAR_H+0+0")
[ "${TOOLBAR_CHANGE:-0}" -gt 0 ] || fail "the read-outs did not change after the click"
FIELD_CHANGE=$(changed_pixels "$SCRATCH/before.png" "$SCRATCH/after.png" "${PW}x$PH+$PX+$PY")
[ "${FIELD_CHANGE:-0}" -gt 0 ] || fail "the field did not change after the click"
# The tile-size box shows its text: dark pixels in its edit field.
SIZE_TEXT=$(convert "$SCRATCH/after.png" -crop "80x20+$((SIZE_BOX_X + 2))+$((SIZE_BOX_Y + 4))" +repage \
  -colorspace Gray -threshold 50% -format '%[fx:round(w*h*(1-mean))]' info:)
[ "$SIZE_TEXT" -gt 20 ] || fail "the tile-size box shows no text ($SIZE_TEXT dark pixels)"
close_game taskkill
check_game_files
keep_game_files

# Second run: no input; the field is restored and saved again unchanged.
start_game wine "$GAME"
close_game taskkill
check_restored

# A tile missing: the error box names it. Its text is read through the clipboard, where a
# Windows message box copies it on Ctrl+C.
MISSING="$GAME_DIR/images/32x32/5.bmp"
mv "$MISSING" "$SCRATCH/5.bmp"
start_game wine "$GAME"
xdotool windowactivate --sync "${BOX:-$WID}" 2>/dev/null || xdotool windowfocus "${BOX:-$WID}"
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
close_game taskkill
cmp "$SCRATCH/first.sav" "$SAVE" || fail "a start without tiles changed save.sav"

# Cancel closes the window the normal way: the game ends with exit code 0, its files intact.
start_game wine "$GAME"
xdotool windowactivate --sync "${BOX:-$WID}" 2>/dev/null || xdotool windowfocus "${BOX:-$WID}"
# OK is the default and the escape button: Tab moves to Cancel, Space presses it.
xdotool key --clearmodifiers Tab space
wait_game_end
{ [ -f "$SAVE" ] && [ -f "$HSCORE" ]; } || fail "Cancel lost a game file"
cmp "$SCRATCH/first.hscore" "$HSCORE" || fail "Cancel changed the high score"
mv "$SCRATCH/5.bmp" "$MISSING"

echo "PASS: $OPENED cells opened, $CELLS cells saved, high score $HIGH, under $GAME_DIR"
