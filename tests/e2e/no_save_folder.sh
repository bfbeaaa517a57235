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

# Waits for COUNT boxes at once, then answers them with OK, the newest (the one on top) first:
# BOX_TEXTS, their texts.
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

# The player's close: its save fails, and the error box comes while the window is still there.
close_with_failed_save() {
  "$WM_CLOSE" "$WID"
  wait_box
  window_shown "$WID" || fail "the main window went before the error box of the close"
  box_text
  BOX_TEXTS=$BOX_TEXT
  told "Unable to create file" "the close"
}

# BOX_TEXTS holds TEXT; WHAT told it.
told() {
  case $BOX_TEXTS in
    *"$1"*) ;;
    *) fail "$2: the boxes say '$BOX_TEXTS', not '$1'" ;;
  esac
}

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

# Play goes on.
click_cell 0 0

case $ANSWER in
  ok)
    # Two more intervals of play, each with a failed autosave: nothing more is told.
    click_cell -6 -3 3
    sleep 1
    click_cell 6 3 3
    no_box_within 7
    close_with_failed_save
    answer_box ok
    sleep 1
    kill -0 "$GAME_PID" 2>/dev/null && window_shown "$WID" ||
      fail "OK in the error box of the close did not keep the window open"
    [ ! -e "$GAME_DIR/save.sav" ] || [ -d "$GAME_DIR/save.sav" ] || fail "a save.sav was written though the folder takes none"
    remove_cause
    close_game window
    check_game_files
    field_bytes "$SAVE"
    for cell in "-6 -3" "6 3"; do
      # shellcheck disable=SC2086 # two numbers
      cell_state $cell
      # The opening may have flooded over a cell before its flag was set.
      [ "$STATE" != covered ] || fail "the flag at ($cell) set while no save worked is not saved"
    done
    echo "PASS ($CASE, ok): told at the start or first autosave, once; the window stayed after OK;" \
      "the second close saved $OPENED cells open, high score $HIGH"
    ;;
  cancel)
    close_with_failed_save
    remove_cause
    sleep 4
    # Ended, not tried again: a second try would fail and ask again.
    answer_box cancel
    wait_game_end
    # The high score may have been written by the close before it asked: a failed save.sav
    # does not cost the high score.
    [ ! -f "$SAVE" ] || fail "Cancel saved the field: $(ls "$GAME_DIR" | tr '\n' ' ')"
    [ -z "$(find "$GAME_DIR" -maxdepth 1 -name '*.tmp')" ] || fail "Cancel left temporary files"
    echo "PASS ($CASE, cancel): the close's error box came with the window; Cancel ended without saving"
    ;;
  *) fail "unknown answer $ANSWER" ;;
esac
