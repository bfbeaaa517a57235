#!/usr/bin/env bash
# Another local user tries to take the game's lock while it plays (`flock mox.lock sleep 300`
# as that user): the lock file is the player's alone (0600), so the other user cannot even open
# it, and the player's saves go on.
#   game-folder  root plays from a game folder of mode 755; nobody tries
#   data-folder  nobody plays from a read-only game folder, so the game makes the player's data
#                folder ($XDG_DATA_HOME/mox-sprengflur), which must be 0700; daemon tries
# Needs root (to act as the other users); skipped without it.
# Usage: other_user.sh MOX-EXECUTABLE WM-CLOSE-HELPER CASE
set -euo pipefail

MOX=$1
# shellcheck disable=SC2034 # close_game reads it
WM_CLOSE=$2
CASE=$3

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: acting as other users needs root"
  exit 77
fi
# shellcheck source=e2e_lib.sh
. "$(dirname "$0")/e2e_lib.sh"
require_tools Xvfb xdotool flock runuser setpriv
scratch_game "$MOX" "mox-other-user-$CASE"
chmod 755 "$SCRATCH" "$GAME_DIR"
start_xvfb "$SCRATCH" 1280x1024x24 || fail "no X server"
OTHER_PID=""
extra_cleanup() {
  [ -z "$OTHER_PID" ] || kill -KILL "$OTHER_PID" 2>/dev/null
  return 0
}

case $CASE in
  game-folder)
    OTHER=nobody
    FOLDER=$GAME_DIR
    start_game
    ;;
  data-folder)
    OTHER=daemon
    DATA_HOME=$SCRATCH/home/data
    FOLDER=$DATA_HOME/mox-sprengflur
    mkdir -p "$SCRATCH/home"
    chown nobody:nogroup "$SCRATCH/home"
    chmod 555 "$GAME_DIR"
    start_game setpriv --reuid=nobody --regid=nogroup --clear-groups \
      env -i HOME="$SCRATCH/home" XDG_DATA_HOME="$DATA_HOME" DISPLAY="$DISPLAY" \
      QT_QPA_PLATFORM="$QT_QPA_PLATFORM" LSAN_OPTIONS="$LSAN_OPTIONS" "$GAME"
    [ -d "$FOLDER" ] || fail "the game made no data folder"
    for made in "$DATA_HOME" "$FOLDER"; do
      [ "$(stat -c %a "$made")" = 700 ] || fail "$made is made with mode $(stat -c %a "$made"), not 700"
    done
    ;;
  *) fail "unknown case $CASE" ;;
esac
SAVE=$FOLDER/save.sav
LOCK=$FOLDER/mox.lock

# A first play, saved; the lock file is there from the start or since that save.
click_cell 0 0
for _ in $(seq 60); do
  [ -f "$SAVE" ] && [ -e "$LOCK" ] && break
  sleep 0.1
done
[ -f "$SAVE" ] || fail "the autosave wrote nothing within 6 s"
[ "$(stat -c %a "$LOCK")" = 600 ] || fail "mox.lock has mode $(stat -c %a "$LOCK"), not 600"

# The other user tries to hold the lock for a long while.
runuser -u "$OTHER" -- flock "$LOCK" sleep 300 >"$SCRATCH/other.log" 2>&1 &
OTHER_PID=$!
sleep 1
if kill -0 "$OTHER_PID" 2>/dev/null; then
  fail "$OTHER holds mox.lock (or waits for it): it could open it"
fi
OTHER_PID=""

# The player's saves go on: a flag set now is on disk within two autosave intervals.
disk_game || fail "the game on disk does not load"
covered_cell "$DISK_GAME"
click_cell "$CELL_X" "$CELL_Y" 3
wait_saved_flag "$CELL_X" "$CELL_Y" "after the other user's try"
close_game window
check_save_layout "$SAVE"
[ "$CASE" != data-folder ] || chmod 755 "$GAME_DIR"
echo "PASS ($CASE): $OTHER could not open mox.lock ($(tr '\n' ' ' <"$SCRATCH/other.log"));" \
  "the player's saves went on"
