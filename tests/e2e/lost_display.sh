#!/usr/bin/env bash
# The display goes away while the game runs (the X server dies, an ssh -X connection drops): Qt
# ends the process on its own, and the game must have saved the field and the high score first.
# Usage: lost_display.sh MOX-EXECUTABLE
set -euo pipefail

MOX=$1

# shellcheck source=e2e_lib.sh
. "$(dirname "$0")/e2e_lib.sh"
require_tools Xvfb xdotool
scratch_game_on_xvfb "$MOX" mox-display

start_game
click_cell 0 0
sleep 1
kill -KILL "$XVFB_PID"
XVFB_PID=""

wait_game_end_unasked display
check_game_files
echo "PASS: exit code $STATUS without a display; $OPENED cells opened and saved, high score $HIGH"
