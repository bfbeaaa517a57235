#!/usr/bin/env bash
# The game started with standard streams that cannot take its notes: standard error a pipe whose
# reader has gone (the close's note raises SIGPIPE), or standard error closed (the X connection
# would take descriptor 2, and the game's warnings and notes would go into it). A save.sav that is
# not loaded makes the close write that note. The close must end the game with exit code 0,
# the field and the high score saved and the player's old save.sav kept beside them.
# Usage: standard_streams.sh MOX-EXECUTABLE WM-CLOSE-HELPER broken-pipe|closed
set -euo pipefail

MOX=$1
# shellcheck disable=SC2034 # close_game reads it
WM_CLOSE=$2
HOW=$3

# shellcheck source=e2e_lib.sh
. "$(dirname "$0")/e2e_lib.sh"
require_tools Xvfb xdotool
scratch_game_on_xvfb "$MOX" mox-streams

# Another magic: passed over at the start, so the close keeps it as save.sav.bak.
printf 'MOX_SAVE\0\0' >"$SAVE"
cp "$SAVE" "$SCRATCH/player.sav"

case $HOW in
  # The reader takes nothing and is gone two seconds after the start, long before the close.
  broken-pipe) start_game bash -c 'set -o pipefail; "$1" 2>&1 >/dev/null | sleep 2' _ "$GAME" ;;
  closed) start_game bash -c 'exec "$1" 2>&-' _ "$GAME" ;;
  *) fail "unknown way: $HOW" ;;
esac
click_cell 0 0
sleep 3
close_game window
check_game_files
cmp -s "$SCRATCH/player.sav" "$GAME_DIR/save.sav.bak" || fail "the player's save.sav was not kept"
echo "PASS ($HOW): exit code 0, $OPENED cells opened and saved, the old save.sav kept"
