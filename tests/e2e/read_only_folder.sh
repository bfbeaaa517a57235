#!/usr/bin/env bash
# A game folder that turned read-only (mode 555) with the player's save.sav and hscore.sav of
# 9000 points in it, the game run by a normal user: the window shows that game, exactly as a run
# from a writable folder with the same files does ("HScore: 9000" and the saved field); after the
# close both files are in the player's data folder and the ones in the game folder are unchanged.
# Root may write into a folder of mode 555, so the game runs as nobody; the test needs root for
# that and is skipped without it.
#   empty-data-folder           the player's data folder holds nothing yet
#   high-score-in-data-folder   it holds a hscore.sav of 9500 points already (as an earlier run
#                               left it): the field is still read from the game folder, the high
#                               score from the data folder
# Usage: read_only_folder.sh MOX-EXECUTABLE WM-CLOSE-HELPER [CASE]
set -euo pipefail

MOX=$1
# shellcheck disable=SC2034 # close_game reads it
WM_CLOSE=$2
CASE=${3:-empty-data-folder}
PLAYER=nobody
PLAYER_GROUP=nogroup

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: running the game as another user needs root"
  exit 77
fi
# shellcheck source=e2e_lib.sh
. "$(dirname "$0")/e2e_lib.sh"
require_tools Xvfb xdotool import compare setpriv
scratch_game "$MOX" mox-read-only
chmod 755 "$SCRATCH"
start_xvfb "$SCRATCH" 1280x1024x24 || fail "no X server"
game_files "$GAME_DIR"

# The player's game: one opening, then 9000 points in save.sav and in hscore.sav.
start_game
click_cell 0 0
sleep 1
close_game window
check_game_files
put_save_field "$SAVE" points 9000
: >"$HSCORE"
put_save_field "$HSCORE" high 9000
[ "$(save_field "$HSCORE" high)" -eq 9000 ] || fail "hscore.sav does not hold 9000"

# What that game looks like, from a folder the game may write to.
start_game
import -window "$WID" "$SCRATCH/expected.png"
close_game window
keep_game_files

# The same folder, read-only, and the game run by a normal user whose data folder is empty.
chmod 555 "$GAME_DIR"
GAME_FOLDER=$(names_in "$GAME_DIR")
DATA_HOME=$SCRATCH/home/data
mkdir -p "$DATA_HOME"
DATA=$DATA_HOME/mox-sprengflur
HIGH_EXPECTED=9000
case $CASE in
  empty-data-folder) ;;
  high-score-in-data-folder)
    mkdir "$DATA"
    : >"$DATA/hscore.sav"
    put_save_field "$DATA/hscore.sav" high 9500
    [ "$(save_field "$DATA/hscore.sav" high)" -eq 9500 ] || fail "the data folder's hscore.sav does not hold 9500"
    HIGH_EXPECTED=9500 ;;
  *) fail "unknown case $CASE" ;;
esac
chown -R "$PLAYER:$PLAYER_GROUP" "$SCRATCH/home"
start_game setpriv --reuid="$PLAYER" --regid="$PLAYER_GROUP" --clear-groups \
  env -i HOME="$SCRATCH/home" XDG_DATA_HOME="$DATA_HOME" DISPLAY="$DISPLAY" \
  QT_QPA_PLATFORM="$QT_QPA_PLATFORM" LSAN_OPTIONS="$LSAN_OPTIONS" "$GAME"
[ "$(stat -c %U "/proc/$GAME_PID")" = "$PLAYER" ] || fail "the game does not run as $PLAYER"
import -window "$WID" "$SCRATCH/shown.png"
# With another high score in the data folder the read-outs differ: the field is compared then.
[ "$CASE" = empty-data-folder ] || SHOWN="${PW}x$PH+$PX+$PY"
DIFFERENT=$(compare -metric AE "$SCRATCH/expected.png${SHOWN:+[$SHOWN]}" "$SCRATCH/shown.png${SHOWN:+[$SHOWN]}" null: 2>&1 || true)
[ "$DIFFERENT" = 0 ] ||
  fail "the window does not show the game of the read-only folder ($DIFFERENT pixels differ)"
close_game window

check_restored
{ [ -f "$DATA/save.sav" ] && [ -f "$DATA/hscore.sav" ]; } || fail "the data folder lacks a game file: $(names_in "$DATA")"
cmp "$SCRATCH/first.sav" "$DATA/save.sav" || fail "the data folder's save.sav is not the game that was read"
[ "$(save_field "$DATA/hscore.sav" high)" -eq "$HIGH_EXPECTED" ] || fail "the data folder's high score is $(save_field "$DATA/hscore.sav" high)"
[ "$(stat -c %U "$DATA/save.sav")" = "$PLAYER" ] || fail "save.sav in the data folder does not belong to $PLAYER"
[ "$(names_in "$GAME_DIR")" = "$GAME_FOLDER" ] ||
  fail "the game folder changed from $GAME_FOLDER to $(names_in "$GAME_DIR")"
chmod 755 "$GAME_DIR"
echo "PASS ($CASE): the read-only folder's game shown and saved in the data folder (high score" \
  "$HIGH_EXPECTED); the folder unchanged"
