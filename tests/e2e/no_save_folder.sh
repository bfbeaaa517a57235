#!/usr/bin/env bash
# No folder takes the saves, and the player is told while the window is open.
#   data-home-file   a read-only game folder and XDG_DATA_HOME a file, so that the data folder
#                    cannot be made; the game runs as nobody (root writes anywhere). The start
#                    tells it in German, and the autosaves that fail for that reason say nothing
#                    more; the cause goes away with the game folder made writable.
#   save-directory   save.sav is a directory. The start sees a folder that takes files; the first
#                    autosave tells the failure. The cause goes away with the directory.
# In both a failure is told once, not at every interval, and play goes on. Then the
# player closes the window, the save fails and the error box comes with the window still there:
#   ok      keeps the window open; with the cause gone, a second close saves the game.
#   cancel  ends the game at once, without saving, even when the cause went away while the box
#           asked (no autosave runs meanwhile).
# Usage: no_save_folder.sh MOX-EXECUTABLE WM-CLOSE-HELPER CASE ok|cancel
set -euo pipefail

MOX=$1
WM_CLOSE=$2
CASE=$3
ANSWER=$4
PLAYER=nobody
PLAYER_GROUP=nogroup

if [ "$CASE" = data-home-file ] && [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: running the game as another user needs root"
  exit 77
fi
# shellcheck source=e2e_lib.sh
. "$(dirname "$0")/e2e_lib.sh"
require_tools Xvfb xdotool import convert tesseract setpriv
scratch_game_on_xvfb "$MOX" "mox-no-folder-$CASE"

case $CASE in
  data-home-file)
    chmod 755 "$SCRATCH"
    chmod 555 "$GAME_DIR"
    : >"$SCRATCH/data-home"
    start_game setpriv --reuid="$PLAYER" --regid="$PLAYER_GROUP" --clear-groups \
      env -i HOME="$SCRATCH/nowhere" XDG_DATA_HOME="$SCRATCH/data-home" DISPLAY="$DISPLAY" \
      QT_QPA_PLATFORM="$QT_QPA_PLATFORM" LSAN_OPTIONS="$LSAN_OPTIONS" "$GAME"
    # The start's box alone: the first autosave, which comes after 3 s also without play (the
    # new field is not saved yet), fails for the reason the player was just told.
    answer_boxes 1
    told "Spiel kann nicht gespeichert werden" "the start"
    no_box_within 5
    remove_cause() { chmod 777 "$GAME_DIR"; }
    ;;
  save-directory)
    mkdir "$SAVE"
    start_game
    answer_boxes 1
    told "Unable to create file" "the first autosave"
    remove_cause() { rmdir "$SAVE"; }
    ;;
  *) fail "unknown case $CASE" ;;
esac

close_without_save_folder "$ANSWER" "Unable to create file"
