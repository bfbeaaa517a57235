#!/usr/bin/env bash
# The game started with standard streams that cannot take its notes: standard error a pipe whose
# reader has gone (the close's note raises SIGPIPE), standard error closed (the X connection
# would take descriptor 2, and the game's warnings and notes would go into it), or standard error
# a FIFO that nobody reads, full before the start (every write there would wait for good: Qt's
# warnings at the start, the close's note). A save.sav that is not loaded makes the close write
# that note; the full FIFO gets one cut short, which the start reports in a box. The close must
# end the game with exit code 0, the field and the high score saved and the player's old
# save.sav kept beside them.
# Usage: standard_streams.sh MOX-EXECUTABLE WM-CLOSE-HELPER broken-pipe|closed|full-fifo
set -euo pipefail

MOX=$1
# shellcheck disable=SC2034 # close_game reads it
WM_CLOSE=$2
HOW=$3

# shellcheck source=e2e_lib.sh
. "$(dirname "$0")/e2e_lib.sh"
require_tools Xvfb xdotool
scratch_game_on_xvfb "$MOX" mox-streams

if [ "$HOW" = full-fifo ]; then
  # A saved game of 100 cells that ends after 10 of them: the start reports it.
  new_save "$SAVE" ratio=5 cells=100
  head -c 10 /dev/zero >>"$SAVE"
else
  # Another magic: passed over at the start, so the close keeps it as save.sav.bak.
  printf 'MOX_SAVE\0\0' >"$SAVE"
fi
cp "$SAVE" "$SCRATCH/player.sav"

# The inner shells expand their own arguments.
# shellcheck disable=SC2016
case $HOW in
  # The reader takes nothing and is gone two seconds after the start, long before the close.
  broken-pipe) start_game bash -c 'set -o pipefail; "$1" 2>&1 >/dev/null | sleep 2' _ "$GAME" ;;
  closed) start_game bash -c 'exec "$1" 2>&-' _ "$GAME" ;;
  full-fifo)
    FIFO=$SCRATCH/stderr.fifo
    mkfifo "$FIFO"
    # This shell holds the FIFO open for reading and never reads. Filled with writes of 4 KiB
    # that may not wait, until one finds no room (64 KiB on Linux); one byte more must not fit.
    exec 9<>"$FIFO"
    dd if=/dev/zero of="$FIFO" bs=4096 count=1024 oflag=nonblock status=none 2>/dev/null || true
    if printf x | dd of="$FIFO" oflag=nonblock status=none 2>/dev/null; then
      fail "the FIFO is not full"
    fi
    start_game bash -c 'exec "$1" 2>"$2"' _ "$GAME" "$FIFO"
    wait_windows 2
    xdotool windowfocus --sync "$BOX" key Return
    sleep 1
    ;;
  *) fail "unknown way: $HOW" ;;
esac
click_cell 0 0
sleep 3
CLOSED_AT=$SECONDS
close_game window
check_game_files
cmp -s "$SCRATCH/player.sav" "$GAME_DIR/save.sav.bak" || fail "the player's save.sav was not kept"
echo "PASS ($HOW): exit code 0 $((SECONDS - CLOSED_AT)) s after the close, $OPENED cells opened and saved, the old save.sav kept"
