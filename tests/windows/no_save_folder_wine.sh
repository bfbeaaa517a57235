#!/usr/bin/env bash
# No folder takes the saves of Mox.exe under wine, and the player is told while the window is
# open (no_save_folder.sh on Linux; the same play, boxes and answers):
#   read-only        the game folder read-only (bound read-only in a mount namespace of the
#                    test's own, since root writes into any folder of mode 555) and
#                    %LOCALAPPDATA%\Mox-Sprengflur a file, so that the player's data folder
#                    cannot be made. The start tells it in German, and the autosaves that fail for
#                    that reason say nothing more; the cause goes away with the folder bound writable again.
#   save-directory   save.sav is a directory: the start sees a folder that takes files, the
#                    first autosave tells the failure; the cause goes away with the directory.
# The player's close (WM_CLOSE from taskkill) whose save fails brings the error box with the
# window still there: ok keeps the window and a second close saves; cancel ends without saving.
# Usage: no_save_folder_wine.sh PORTABLE-DIR CASE ok|cancel
# WINEPREFIX, when set, names a prepared prefix to copy.
set -euo pipefail

PORTABLE=$1
CASE=$2
ANSWER=$3

if [ "$CASE" = read-only ] && [ -z "${MOX_MOUNT_NAMESPACE:-}" ]; then
  if [ "$(id -u)" -ne 0 ] || ! unshare --mount true 2>/dev/null; then
    echo "SKIP: a mount namespace of its own needs root"
    exit 77
  fi
  # The whole test in it: the wine server that opens the files must see the read-only folder.
  MOX_MOUNT_NAMESPACE=1 exec unshare --mount --propagation private bash "$0" "$@"
fi

# shellcheck source=../e2e/e2e_lib.sh
. "$(dirname "$0")/../e2e/e2e_lib.sh"
# shellcheck source=wine_display.sh
. "$(dirname "$0")/wine_display.sh"
require_tools Xvfb xdotool xclip wine wineserver winepath

make_scratch "mox-no-folder-wine-$CASE"
BOUND=""
extra_cleanup() {
  stop_wine_display
  [ -z "$BOUND" ] || umount "$BOUND" 2>/dev/null || true
}
start_wine_display "$SCRATCH" || fail "no X server"

copy_portable_game "$PORTABLE"
# shellcheck disable=SC2034 # read by close_without_save_folder and box_text
CLOSE_BY=taskkill BOX_TEXT_FROM=clipboard

case $CASE in
  read-only)
    LOCAL=$(winepath -u "$(wine cmd /c echo %LOCALAPPDATA% | tr -d '\r')")
    [ -d "$LOCAL" ] || fail "no local application data folder at $LOCAL"
    : >"$LOCAL/Mox-Sprengflur"
    mount --bind "$GAME_DIR" "$GAME_DIR"
    BOUND=$GAME_DIR
    mount -o remount,ro,bind "$GAME_DIR"
    touch "$GAME_DIR/probe" 2>/dev/null && fail "the game folder still takes files"
    start_game wine "$GAME"
    # The start's box alone: the first autosave, 3 s later also without play, fails for the
    # reason the player was just told.
    answer_boxes 1
    told "Spiel kann nicht gespeichert werden" "the start"
    no_box_within 5
    remove_cause() { mount -o remount,rw,bind "$GAME_DIR"; }
    ;;
  save-directory)
    mkdir "$SAVE"
    start_game wine "$GAME"
    answer_boxes 1
    told "Unable to create file" "the first autosave"
    remove_cause() { rmdir "$SAVE"; }
    ;;
  *) fail "unknown case $CASE" ;;
esac

close_without_save_folder "$ANSWER" "Unable to create file"
